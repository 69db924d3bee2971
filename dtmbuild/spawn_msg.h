// Messages for a child program that could not be started, by the spawn
// error code (see dos_spawn). other is the message for any other code.
#pragma once
#include <string>

std::string spawn_message(int code, const std::string& other);
