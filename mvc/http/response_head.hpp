#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mvc/http/headers.hpp"

namespace mvc::http {

/// What the server itself decides about an answer's head, beyond the handler's fields.
struct HeadFraming {
    unsigned version = 11;           ///< 10 or 11, as the request
    int status = 200;
    std::size_t content_length = 0;  ///< the body's size, also for HEAD answers that send none
    bool keep_alive = true;
    std::string_view extra_field;    ///< a whole "Name: value" line without CRLF, or empty
};

/// Appends the status line and header block of an answer, ending with the empty line, to `out`.
/// The handler's fields come in their order; the framing fields are the server's own, so any
/// Content-Length, Transfer-Encoding or Connection among them is left out, as is a field whose
/// name or value holds CR, LF or NUL (it could otherwise end the head early). Returns how many
/// fields were left out for holding such bytes.
std::size_t AppendResponseHead(std::string& out, const HeadFraming& framing, const Headers& fields);

}  // namespace mvc::http
