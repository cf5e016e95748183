// Small LZH archives made by the tests: stored (lh0) members with level 0
// headers, and the end mark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Bits leave at the low end, with the reflected polynomial 0xA001 and a start value of 0, so empty
// data gives 0.
inline uint16_t storedCrc16(const std::string& data)
{
    uint16_t crc = 0;
    for (unsigned char c : data) {
        crc ^= c;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

inline std::string storedLe(uint32_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// The two leading bytes, size and checksum, cover `h` but not themselves. `h` is 22 bytes plus the
// name, so a name over 233 bytes would overflow the size byte.
inline std::string storedMember(const std::string& name, const std::string& data)
{
    // Midnight on 1 January 1995 as a packed DOS date and time; being fixed, it keeps the
    // archive's bytes the same on each run.
    uint32_t dosTime = ((1995u - 1980u) << 25) | (1u << 21) | (1u << 16);
    std::string h = "-lh0-" + storedLe(static_cast<uint32_t>(data.size()), 4) +
                    storedLe(static_cast<uint32_t>(data.size()), 4) + storedLe(dosTime, 4);
    h += '\x20';
    h += '\x00';
    h += static_cast<char>(name.size());
    h += name + storedLe(storedCrc16(data), 2);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    return std::string(1, static_cast<char>(h.size())) + static_cast<char>(sum & 0xFF) + h + data;
}

// An archive of the members (name, data), stored.
inline std::string storedArchive(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string out;
    for (const auto& m : members) out += storedMember(m.first, m.second);
    return out + std::string(1, '\0');
}
