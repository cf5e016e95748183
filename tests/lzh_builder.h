// Hand-made LZH archives for the tests: stored (lh0) members with whatever
// name a test needs, also names no archiver would write.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline uint16_t crc16(const std::string& data)
{
    uint16_t crc = 0;
    for (unsigned char c : data) {
        crc ^= c;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

inline std::string le(uint32_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A level 0 header with stored (lh0) data, or `data` packed by `method` to
// `original` bytes.
inline std::string level0Member(const std::string& name, const std::string& data,
                                const std::string& method = "-lh0-", long original = -1)
{
    uint32_t dosTime = ((1995u - 1980u) << 25) | (1u << 21) | (1u << 16);
    uint32_t size = original < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(original);
    std::string h = method + le(data.size(), 4) + le(size, 4) + le(dosTime, 4);
    h += '\x20';
    h += '\x00';
    h += static_cast<char>(name.size());
    h += name + le(crc16(data), 2);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    return std::string(1, static_cast<char>(h.size())) + static_cast<char>(sum & 0xFF) + h + data;
}

// A level 2 header with stored data and the given extended headers (type,
// data): 1 is the file name, 2 the directory (0xFF between its parts).
inline std::string level2Member(const std::vector<std::pair<int, std::string>>& ext, const std::string& data,
                                char os = 'M', const std::string& method = "-lh0-")
{
    std::string exts;
    for (size_t i = 0; i < ext.size(); ++i) {
        exts += static_cast<char>(ext[i].first);
        exts += ext[i].second;
        size_t next = i + 1 < ext.size() ? 1 + ext[i + 1].second.size() + 2 : 0;
        exts += le(static_cast<uint32_t>(next), 2);
    }
    size_t first = ext.empty() ? 0 : 1 + ext[0].second.size() + 2;
    std::string h = method + le(data.size(), 4) + le(data.size(), 4) + le(800000000u, 4);
    h += '\x20';
    h += '\x02';
    h += le(crc16(data), 2);
    h += os;   // 'M' (MS-DOS): liblhasa itself would fold these names to lower case
    h += le(static_cast<uint32_t>(first), 2) + exts;
    return le(static_cast<uint32_t>(h.size() + 2), 2) + h + data;
}


// An archive of stored members (name, data) with level 0 headers, and the end mark.
inline std::string storedArchive(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string out;
    for (const auto& m : members) out += level0Member(m.first, m.second);
    return out + std::string(1, '\0');
}
