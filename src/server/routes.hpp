// The route table, filled by name before the server starts and read-only afterwards.
// Paths are compared exactly with the request's clean path; a path that matches no
// route gets the page route.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "common/result.hpp"
#include "server/request.hpp"
#include "server/response.hpp"

namespace kelvaro {

// A guarded API endpoint. On success it has replied (reply()); on failure it returns
// the error before writing anything, and the guard sends the error's text as a 400
// plain-text reply. An error returned after the endpoint has replied is dropped: the
// reply has gone out.
using Endpoint = std::function<Result<>(Response& w, const Request& r)>;
// A route outside the guard; it writes every reply itself, errors included.
using Route = std::function<void(Response& w, const Request& r)>;

class Routes {
 public:
  // Registering a path again replaces its route.
  void api(std::string path, Endpoint endpoint);   // behind the guard
  void plain(std::string path, Route route);       // no guard: host check only

  const std::map<std::string, Endpoint, std::less<>>& apis() const { return apis_; }
  const std::map<std::string, Route, std::less<>>& plains() const { return plains_; }

 private:
  std::map<std::string, Endpoint, std::less<>> apis_;
  std::map<std::string, Route, std::less<>> plains_;
};

}  // namespace kelvaro
