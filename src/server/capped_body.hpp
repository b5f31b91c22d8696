// A request body type for the HTTP parser that keeps at most kMaxBody bytes. When more
// arrive it keeps the first kMaxBody, marks the body as cut and stops the parser (with
// error::body_limit), so an oversized body never sits whole in memory while the request
// still reaches its endpoint, whose decodeBody then sees the mark.
#pragma once

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <string>

#include "server/request.hpp"

namespace kelvaro {

struct CappedBody {
  struct value_type {
    std::string data;
    bool cut = false;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& b) : body_(b) {}

    void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
      if (length) body_.data.reserve(size_t(std::min<std::uint64_t>(*length, kMaxBody)));
      ec = {};
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
      std::size_t taken = 0;
      for (auto b : boost::beast::buffers_range_ref(buffers)) {
        size_t room = kMaxBody - body_.data.size();
        size_t n = std::min(room, b.size());
        body_.data.append(static_cast<const char*>(b.data()), n);
        taken += n;
        if (n < b.size()) {
          body_.cut = true;
          ec = boost::beast::http::error::body_limit;
          return taken;
        }
      }
      ec = {};
      return taken;
    }

    void finish(boost::beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

}  // namespace kelvaro
