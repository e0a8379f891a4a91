// SPDX-License-Identifier: MIT
#pragma once
// The one thing the board reads from a multipart/form-data body (RFC 7578):
// the content of one named field, the page's replay file. Written here
// because Beast parses HTTP but not forms, and the Debian libraries that do
// (GMime, libmicrohttpd's post processor) are whole mail or server stacks
// for what is a split on a boundary line.
#include <string>

// True and CONTENT set when the body, of this Content-Type, is a
// multipart form with a part named FIELD; its bytes come back as sent.
bool form_field(const std::string &content_type, const std::string &body, const std::string &field,
                std::string &content);
