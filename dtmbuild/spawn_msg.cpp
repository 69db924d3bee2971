/*
 * Turns a spawn error code into text through one switch without state; an unlisted code, 0
 * included, yields other unchanged.
 */
#include "spawn_msg.h"

std::string spawn_message(int code, const std::string& other)
{
    switch (code) {
    case 2: return "File of path name in spawn not found";
    case 7: return "Argument list too big in spawn or env. space exceeded";
    case 8: return "Invalid executable";
    case 12: return "Not enough memory";
    case 22: return "Modeflag invalid";
    default: return other;
    }
}
