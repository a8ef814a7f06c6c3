#include "userfile.h"

#include "checkvalue.h"

std::int32_t userfile::checkValue(std::int32_t uid)
{
    // The product wraps: it is taken in unsigned arithmetic and read back as signed.
    const auto product
        = static_cast<std::int32_t>(static_cast<std::uint32_t>(uid) * static_cast<std::uint32_t>(kCheckMultiplier));
    return product % kCheckModulus;
}
