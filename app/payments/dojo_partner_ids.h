#pragma once

// The partner ids the card provider issued to this till's maker. They are only the defaults of
// the stored card settings; a terminal may store its own.
namespace dojo_partner_ids {

inline constexpr char kSoftwareHouseId[] = "vendorPartyXy7";
inline constexpr char kResellerId[] = "partnerx7";

} // namespace dojo_partner_ids
