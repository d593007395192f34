#pragma once
// The process-wide current engine interface: published by every VelmoAPI construction that
// obtains one, and the only road to the engine for the buffered reader and writer, the index
// domains and the table exchange, whichever connection they work for.

#include <memory>

#include "iVelmo.h"

namespace velmopy {

using EngineInterface = velmoifc_2_21::iVelmoT<wchar_t>;

// The interface of the most recent construction; null before the first.
EngineInterface* get_velmo_interface();
// The same, shared: what holds engine handles keeps the engine that made them, so that it deletes
// them there even when another connection has become current meanwhile.
std::shared_ptr<EngineInterface> shared_velmo_interface();

// Replaces the current interface (releasing the previous one). VelmoAPI publishes through it; C++
// tests use it to reach the stand-in engine without a connection.
void set_current_velmo_interface(std::shared_ptr<EngineInterface> engine);

// Drops the current interface: the engine's libraries close when it was the last owner.
void release_current_velmo_interface();

// Operations that work through the current interface on behalf of a connection call this first:
// when a later connection has loaded another engine library (from another folder), the current
// interface reaches that engine, not the caller's, and the operation is refused with
// VelmoPyException "[<operation>] ..." instead of reading or writing the wrong engine. Two
// connections to the same library pass: both interfaces resolve the same engine function.
void requireCurrentEngine(EngineInterface& connection, const char* operation);

}  // namespace velmopy
