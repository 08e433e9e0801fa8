// How long a call waits on its connection: as long as it moves. A request is sent until every
// byte has reached the peer, and fails only when none has for a whole step time-out, however
// large the request and slow the link; the wait for the answer starts once the peer has it all.
#pragma once

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "service/byte_stream.h"

namespace tavrel {

// Sends every byte of `pieces`, in order, and waits until the peer has acknowledged them all:
// kOk, or kTimeout when no byte reached the peer for `stepTimeout`, or why the connection failed.
// Bytes or an end from the peer before that end the wait with kOk: the answer says the rest.
// `*handedOver` tells whether the connection took every byte, so that a failure may have come
// after the peer had them all.
IoStatus SendAll(ByteStream& stream, std::initializer_list<std::string_view> pieces,
                 std::chrono::milliseconds stepTimeout, bool* handedOver = nullptr);

// Receives at most `capacity` bytes, waiting at most `stepTimeout` for the first: kOk with
// `*received` > 0, or why nothing came.
IoStatus ReceiveSome(ByteStream& stream, char* buffer, std::size_t capacity,
                     std::size_t* received, std::chrono::milliseconds stepTimeout);

}  // namespace tavrel
