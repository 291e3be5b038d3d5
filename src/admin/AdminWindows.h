#pragma once
// Puts the set-up wizard and the pending-order alert window behind the hooks
// that the connection, the start-up and the main window call.
namespace AdminWindows {

void install();

} // namespace AdminWindows
