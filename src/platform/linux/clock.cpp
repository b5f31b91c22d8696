#include <ctime>

#include "platform/host.hpp"

namespace kelvaro {

int64_t HostPlatform::daysAgo(int days) {
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  t.tm_mday -= days;
  t.tm_isdst = -1;  // let the calendar decide across a change of summer time
  return int64_t(mktime(&t));
}

}  // namespace kelvaro
