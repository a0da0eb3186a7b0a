// The decoding of a server answer (status and body) into a JSON value or an error.
#include "fuzz_support.h"

#include "api/answer_decoding.h"
#include "api/api_error.h"

using namespace corvane;

// The input: the status (two bytes, big-endian, taken modulo 600), then the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Cursor in(fuzz::bytes(data, size));
    HttpAnswer answer;
    answer.status = in.word() % 600;
    answer.body = in.rest();
    try {
        decodeAnswer(answer);
    } catch (const ApiError &) {
    }
    try {
        decodeTokenAnswer(answer);
    } catch (const ApiError &) {
    }
    return 0;
}
