// Everything an endpoint file needs: the request, the response writer, decodeBody,
// reply and the route table it registers into.
#pragma once

#include "common/result.hpp"
#include "server/body_decode.hpp"
#include "server/front_door.hpp"
#include "server/reply.hpp"
#include "server/request.hpp"
#include "server/response.hpp"
#include "server/routes.hpp"
