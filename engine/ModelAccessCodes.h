#pragma once
// The two access codes the model walk hands to VelmoMeOpenRoot in place of a root position, the
// first before the walk and the second after it. Their values are the engine's; the stand-in
// engine takes them from here too.

namespace velmo_engine_codes {
inline constexpr int kModelWalkBegin = 0x7ffff001;
inline constexpr int kModelWalkEnd = 0x7ffff002;
}  // namespace velmo_engine_codes
