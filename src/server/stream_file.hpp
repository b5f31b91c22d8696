// A file streamed as a response body straight from disk, in pieces, by the connection
// (Response::sendFile): never held whole in memory, so a reply of a 4 GB video costs
// one read buffer.
//
// The file is opened through the platform, and only the stretches named by its pieces
// go out, each after a text of its own: the whole file for a plain reply, one stretch
// for a range reply, several with their part headers between them for a multipart
// reply.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace kelvaro {

// Text sent as it is, then `length` bytes of the file from `offset`.
struct StreamPiece {
  std::string text;
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct StreamFile {
  std::unique_ptr<OpenFile> source;
  std::vector<StreamPiece> pieces;
};

// A Beast body (writing side only) that sends the pieces of an opened file. A file that
// has become shorter than a stretch fails the write rather than sending fewer bytes
// than Content-Length promised; the connection then ends.
struct PieceBody {
  using value_type = StreamFile;

  static std::uint64_t size(const value_type& v) {
    std::uint64_t n = 0;
    for (const auto& p : v.pieces) n += p.text.size() + p.length;
    return n;
  }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;
    static constexpr size_t kChunk = 256 * 1024;

    template <bool isRequest, class Fields>
    writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}

    void init(boost::beast::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      while (index_ < body_.pieces.size()) {
        const StreamPiece& p = body_.pieces[index_];
        if (!textSent_) {
          textSent_ = true;
          if (!p.text.empty()) return {{const_buffers_type(p.text.data(), p.text.size()), more()}};
        }
        if (done_ < p.length) {
          if (!buf_) buf_ = std::make_unique<uint8_t[]>(kChunk);
          const size_t want = size_t(std::min<uint64_t>(kChunk, p.length - done_));
          auto got = body_.source ? body_.source->readAt(p.offset + done_, {buf_.get(), want}) : std::nullopt;
          if (!got || *got == 0) {
            ec = boost::beast::errc::make_error_code(boost::beast::errc::io_error);
            return boost::none;
          }
          done_ += *got;
          return {{const_buffers_type(buf_.get(), *got), done_ < p.length || more()}};
        }
        index_++;
        textSent_ = false;
        done_ = 0;
      }
      return boost::none;
    }

   private:
    // Whether anything follows the current piece's remaining bytes.
    bool more() const {
      const StreamPiece& p = body_.pieces[index_];
      if (done_ < p.length) return true;
      for (size_t i = index_ + 1; i < body_.pieces.size(); i++)
        if (!body_.pieces[i].text.empty() || body_.pieces[i].length > 0) return true;
      return false;
    }

    const value_type& body_;
    size_t index_ = 0;
    bool textSent_ = false;
    uint64_t done_ = 0;
    std::unique_ptr<uint8_t[]> buf_;
  };
};

}  // namespace kelvaro
