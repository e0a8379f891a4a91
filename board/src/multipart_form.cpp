// SPDX-License-Identifier: MIT
#include "multipart_form.h"

#include <cctype>

// Finds one named part in a multipart form body and copies out its bytes. form_field takes the
// boundary from the content type, then walks from delimiter to delimiter, reading each part's
// header lines until a Content-Disposition carries the wanted name. parameter serves both lookups,
// the boundary and the name. A missing boundary, a part cut short or the closing delimiter ends
// the search with false, and content is then left as it was.
static std::string lower(std::string text)
{
    for (char &c : text)
        c = (char)std::tolower((unsigned char)c);
    return text;
}

// The value of parameter NAME (lower case) in a header value such as
// `multipart/form-data; boundary="x"`; "" when it has none.
static std::string parameter(const std::string &value, const std::string &name)
{
    // Names are matched in the folded copy but values are cut from the original, at the same
    // positions, since a boundary must match the body byte for byte.
    const std::string folded = lower(value);
    std::size_t at = 0;
    while ((at = folded.find(name + "=", at)) != std::string::npos) {
        // A separator must come before the name: looking for name in `filename="a"; name="b"`, the
        // first hit follows an e and is passed over.
        const bool starts = at > 0 && (folded[at - 1] == ';' || folded[at - 1] == ' ' || folded[at - 1] == '\t');
        at += name.size() + 1;
        if (!starts)
            continue;
        if (at < value.size() && value[at] == '"') {
            const std::size_t end = value.find('"', at + 1);
            return end == std::string::npos ? "" : value.substr(at + 1, end - at - 1);
        }
        const std::size_t end = value.find_first_of("; \t", at);
        return value.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return "";
}

bool form_field(const std::string &content_type, const std::string &body, const std::string &field,
                std::string &content)
{
    if (lower(content_type).rfind("multipart/form-data", 0) != 0)
        return false;
    const std::string boundary = parameter(content_type, "boundary");
    // 70 characters is the longest boundary MIME allows.
    if (boundary.empty() || boundary.size() > 70)
        return false;
    const std::string delimiter = "--" + boundary;
    // Each part begins after a delimiter line and ends at CRLF before the next.
    std::size_t at = body.rfind(delimiter, 0) == 0 ? 0 : body.find("\r\n" + delimiter);
    while (at != std::string::npos) {
        // Only a delimiter opening the body lacks the CRLF in front; later ones are found at that
        // CRLF.
        at += (body.compare(at, 2, "\r\n") == 0 ? 2 : 0) + delimiter.size();
        if (body.compare(at, 2, "--") == 0)
            return false;  // the closing delimiter
        const std::size_t head = body.find("\r\n", at);
        // Searching from the CRLF that ends the delimiter line also copes with a part that has no
        // headers: head_end then equals head.
        const std::size_t head_end = head == std::string::npos ? head : body.find("\r\n\r\n", head);
        if (head_end == std::string::npos)
            return false;
        const std::size_t next = body.find("\r\n" + delimiter, head_end + 4);
        if (next == std::string::npos)
            return false;
        // The part's own header lines: Content-Disposition names it.
        const std::string headers = body.substr(head + 2, head_end + 2 - (head + 2));
        std::size_t line = 0;
        while (line < headers.size()) {
            const std::size_t end = headers.find("\r\n", line);
            if (end == std::string::npos)
                break;
            const std::string text = headers.substr(line, end - line);
            if (lower(text).rfind("content-disposition:", 0) == 0 && parameter(text, "name") == field) {
                content = body.substr(head_end + 4, next - (head_end + 4));
                return true;
            }
            line = end + 2;
        }
        at = next;
    }
    return false;
}
