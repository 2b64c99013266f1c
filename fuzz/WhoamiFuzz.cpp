// The whoami reply that names the workspace after a sign-in.

#include "FuzzCheck.h"

#include "core/service/DeviceCode.h"

using namespace razu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto workspace = DeviceCode::decodeWhoWorkspace(fuzz::bytes(data, size)))
        DeviceCode::signedInText(*workspace);
    return 0;
}
