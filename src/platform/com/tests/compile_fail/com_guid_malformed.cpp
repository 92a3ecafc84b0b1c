// Compiled by CTest only, once per case: every case but 0 must fail to
// compile, naming the parser's error.
#include "platform/com/com.h"

#ifndef COM_GUID_CASE
#error "COM_GUID_CASE not set"
#endif

#if COM_GUID_CASE == 0
constexpr GUID kId = com_guid("{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}");
#elif COM_GUID_CASE == 1
constexpr GUID kId = com_guid("{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D1}");  // a digit short
#elif COM_GUID_CASE == 2
constexpr GUID kId = com_guid("{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D1G}");  // not a digit
#elif COM_GUID_CASE == 3
constexpr GUID kId = com_guid("{7C3A91F0-5B2E-4D689E41-2F6B8A0C5D17-}");  // a dash moved
#elif COM_GUID_CASE == 4
constexpr GUID kId = com_guid("{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17");  // no closing brace
#endif

int main() { return kId.Data1 == 0x7C3A91F0 ? 0 : 1; }
