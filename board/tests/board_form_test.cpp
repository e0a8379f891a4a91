// SPDX-License-Identifier: MIT
// The two pieces of the HTTP edge the board reads by itself: the page's
// form (multipart/form-data) and who a request comes from behind proxies.
#include <gtest/gtest.h>

#include "client_address.h"
#include "multipart_form.h"

namespace {

const std::string CRLF = "\r\n";

// HEADERS holds whole lines, each with its own CRLF, so the CRLF added after them makes the blank
// line that ends a part's head. The CRLF after CONTENT belongs to the boundary that follows, so a
// field's value must come back without it.
std::string part(const std::string &boundary, const std::string &headers, const std::string &content)
{
    return "--" + boundary + CRLF + headers + CRLF + content + CRLF;
}

}  // namespace

TEST(BoardForm, FindsTheNamedFieldsBytesAsSent)
{
    // Bytes a text parser would spoil: a zero, CR LF, a line that begins as
    // a boundary does but is not one.
    const std::string replay = std::string("VRPL\0\x03\r\n--ab-not\r\n", 18) + "end";
    const std::string disposition = "Content-Disposition: form-data; name=\"replay\"; filename=\"d.vrp\"\r\n";
    struct Case {
        const char *what;
        std::string content_type;
        std::string body;
        bool found;
    };
    // The closing boundary counts with or without a CRLF after it. "replays" shows that the name
    // is compared whole, not as a prefix, and the cut body that a part with no boundary after it
    // is not found, even though its head is complete.
    const std::vector<Case> cases = {
        {"as a browser sends it", "multipart/form-data; boundary=abc",
         part("abc", "Content-Disposition: form-data; name=\"note\"\r\n", "hi") +
             part("abc", disposition + "Content-Type: application/octet-stream\r\n", replay) + "--abc--\r\n",
         true},
        {"a quoted boundary, upper-case type", "Multipart/Form-Data; boundary=\"a b\"",
         part("a b", disposition, replay) + "--a b--", true},
        {"a preamble before the first part", "multipart/form-data; boundary=abc",
         "ignored\r\n" + part("abc", disposition, replay) + "--abc--", true},
        {"filename= is not name=", "multipart/form-data; boundary=abc",
         part("abc", "Content-Disposition: form-data; filename=\"replay\"\r\n", replay) + "--abc--", false},
        {"another field only", "multipart/form-data; boundary=abc",
         part("abc", "Content-Disposition: form-data; name=\"replays\"\r\n", replay) + "--abc--", false},
        {"cut before the part ends", "multipart/form-data; boundary=abc", "--abc\r\n" + disposition + "\r\nVRPL",
         false},
        {"not a form", "application/octet-stream", part("abc", disposition, replay) + "--abc--", false},
        {"no boundary", "multipart/form-data", part("abc", disposition, replay) + "--abc--", false},
        {"empty", "multipart/form-data; boundary=abc", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string content;
        // The content is compared only when the field is found; what a failed search leaves in it
        // is not tested.
        ASSERT_EQ(form_field(c.content_type, c.body, "replay", content), c.found);
        if (c.found) {
            EXPECT_EQ(content, replay);
        }
    }
}

TEST(BoardForm, TakesTheClientFromTheRightMostUntrustedAddress)
{
    // An address without a prefix length stands for that one host. The cases below rest on all
    // three ranges, so a parse failure ends the test here.
    std::vector<AddressRange> trusted(3);
    ASSERT_TRUE(parse_address_range("127.0.0.1", trusted[0]));
    ASSERT_TRUE(parse_address_range("10.0.0.0/8", trusted[1]));
    ASSERT_TRUE(parse_address_range("fd00::/8", trusted[2]));
    struct Case {
        std::string peer;
        bool peer_trusted;
        // One entry for each X-Forwarded-For header, in order; two headers must give the same
        // client as one header with their values joined by a comma.
        std::vector<std::string> forwarded_for;
        std::string client;
    };
    const std::vector<Case> cases = {
        {"198.51.100.1", false, {"203.0.113.9"}, "198.51.100.1"},
        {"127.0.0.1", true, {}, "127.0.0.1"},
        {"127.0.0.1", true, {"203.0.113.9"}, "203.0.113.9"},
        {"127.0.0.1", true, {"203.0.113.9, 198.51.100.7"}, "198.51.100.7"},
        {"127.0.0.1", true, {"203.0.113.9, 10.2.3.4,10.9.9.9"}, "203.0.113.9"},
        {"127.0.0.1", true, {"203.0.113.9", "10.2.3.4"}, "203.0.113.9"},
        {"127.0.0.1", true, {"2001:db8::1, fd12::5"}, "2001:db8::1"},
        {"127.0.0.1", true, {"10.1.1.1, 127.0.0.1"}, "10.1.1.1"},
        {"127.0.0.1", true, {" , "}, "127.0.0.1"},
        {"127.0.0.1", true, {"unknown"}, "unknown"},
        {"127.0.0.1", true, {"a\"b c<d>, 10.0.0.1"}, "a?b?c?d?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.forwarded_for.empty() ? c.peer : c.forwarded_for[0]);
        EXPECT_EQ(client_address(c.peer, c.peer_trusted, c.forwarded_for, trusted), c.client);
    }
    AddressRange range;
    // A prefix may be at most 32 bits for IPv4 and 128 for IPv6, so 33 and 129 are each one too
    // many. A host name is refused as well.
    for (const char *bad : {"", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/x", "host.example", "::1/129"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_address_range(bad, range));
    }
    EXPECT_TRUE(address_in("10.255.0.1", trusted));
    EXPECT_FALSE(address_in("11.0.0.1", trusted));
    EXPECT_FALSE(address_in("127.0.0.2", trusted));
}
