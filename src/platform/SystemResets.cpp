/*
 * Matches fixed byte patterns in a body, skipping the device-number byte at index 1.
 */
#include "SystemResets.h"

#include <algorithm>
#include <initializer_list>

bool IsGmSystemOn(const uint8_t* Body, uint32_t Length)
{
    return Length == 4 && Body[0] == 0x7E && Body[2] == 0x09 && Body[3] == 0x01;
}

bool IsGsOrXgReset(const uint8_t* Body, uint32_t Length)
{
    const auto Matches = [Body, Length](std::initializer_list<uint8_t> Tail) {
        return Length == Tail.size() + 2 && std::equal(Tail.begin(), Tail.end(), Body + 2);
    };
    if (Length < 2)
        return false;
    // Matches also fixes the length: the GS tail of 7 bytes plus manufacturer and device needs
    // exactly 9.
    if (Body[0] == 0x41 && Body[1] < 0x20)
        return Matches({0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41});
    return Body[0] == 0x43 && (Body[1] & 0xF0) == 0x10 && Matches({0x4C, 0x00, 0x00, 0x7E, 0x00});
}
