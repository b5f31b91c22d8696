// A file streamed as a response body straight from disk, in pieces, by the connection
// (Response::sendFile): never held whole in memory. The body's size is the file's size
// at opening.
#pragma once

#include <boost/beast/core/file.hpp>
#include <boost/beast/http/file_body.hpp>

namespace kelvaro {

struct StreamFile {
  boost::beast::http::file_body::value_type body;
};

}  // namespace kelvaro
