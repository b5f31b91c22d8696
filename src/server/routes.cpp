/*
 * Keeps each path in at most one of the two maps: registering it under one kind removes it from
 * the other first.
 */
#include "server/routes.hpp"

namespace kelvaro {

void Routes::api(std::string path, Endpoint endpoint) {
  plains_.erase(path);
  apis_.insert_or_assign(std::move(path), std::move(endpoint));
}

void Routes::plain(std::string path, Route route) {
  apis_.erase(path);
  plains_.insert_or_assign(std::move(path), std::move(route));
}

}  // namespace kelvaro
