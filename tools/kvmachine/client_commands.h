// The commands of kvmachine that talk to a running host as a program does.
#pragma once

#include <string>

namespace kvmachine
{

std::string default_socket_path();
// Asks the host to stop and waits until its socket is gone. Exit status.
int stop_host(const std::string& socket);
// Prints the host's tick timing per board. Exit status.
int print_ticks(const std::string& socket);
// Lists the board devices as a program sees them: board code, serial number,
// bus and slot, read through the board-information controls. Exit status.
int list_devices();

} // namespace kvmachine
