// Whether a text parses as an absolute URL by the WHATWG URL Standard's basic
// URL parser, with no base URL. Only success or failure is computed; no
// normalised form is built.
#pragma once

#include <string_view>

namespace url {

bool parses(std::string_view input);

}  // namespace url
