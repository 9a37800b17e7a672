// The wire frames of the socket connection, both directions: what the server decodes (frame
// header, hello, call) and what the client decodes (reply, error). Whatever decodes encodes again
// to a payload that decodes to the same encoding.
#include "platform/midas/Wire.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

template <class Decode, class Encode> void RoundTrip(const std::string& payload, Decode decode, Encode encode) {
    std::string first;
    try {
        first = encode(decode(payload));
    } catch (const Exception&) {
        return; // refused, or a value that cannot travel
    }
    if (encode(decode(first)) != first) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const std::uint8_t pick = input.Byte();
    const std::string payload = input.Rest();
    switch (pick % 6) {
    case 0:
        if (payload.size() >= FrameHeaderSize) {
            TFrameType type;
            try {
                const std::size_t length = DecodeFrameHeader(payload.data(), MaxHelloFrameSize, type);
                if (length > MaxHelloFrameSize) __builtin_trap();
                if (EncodeFrameHeader(type, length) != payload.substr(0, FrameHeaderSize)) __builtin_trap();
            } catch (const ESocketConnectionError&) {
            }
        }
        break;
    case 1:
        RoundTrip(payload, DecodeHello, EncodeHello);
        break;
    case 2:
        RoundTrip(payload, DecodeCall, [](const TCallMessage& call) {
            std::vector<Variant> args = call.Args;
            std::vector<Variant> cells(args.size());
            for (int at : call.ByRef) cells[at] = args[at], args[at] = Variant::ByRef(cells[at]);
            return EncodeCall(call.Name, call.Kind, args);
        });
        break;
    case 3:
        RoundTrip(payload, DecodeReply, [](const TReplyMessage& reply) { return EncodeReply(reply.Result, reply.Outs); });
        break;
    case 4:
        RoundTrip(payload, DecodeError, EncodeError);
        break;
    default:
        RoundTrip(payload, DecodeVariant, EncodeVariant);
        break;
    }
    return 0;
}
