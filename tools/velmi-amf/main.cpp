// velmi-amf: shows stored object files ("velmi.db", "amf.dat"), bare AMF3 values and captured AMF
// remoting packets in a readable form that keeps the AMF types apart, and re-encodes AMF3 values given
// in hex. Bad input gives a message on stderr and exit status 1.
//
//     velmi-amf show velmi.db
//     velmi-amf show --raw value.amf3
//     velmi-amf show --packet reply.bin
//     velmi-amf roundtrip "11 03 00 06 03 61 03"

#include "platform/amf/Amf.h"

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

using kite::amf::Bytes;

// Printed to stdout for --help, and to stderr when run() finds no matching command.
constexpr const char* USAGE =
    "usage: velmi-amf show [--raw | --packet] FILE\n"
    "       velmi-amf roundtrip HEX\n"
    "\n"
    "show FILE            the value in an object file (16-byte header, zlib, AMF3)\n"
    "show --raw FILE      a bare AMF3 value\n"
    "show --packet FILE   an AMF remoting packet (AMF0 with AMF3 values)\n"
    "roundtrip HEX        decodes one AMF3 value and prints the hex of its encoding\n";

// Four big-endian fields fill the header: a word expected to be 0 at offset 0, the payload length
// at 4 and the time of writing as a double at 8. The zlib stream starts right after it.
constexpr std::size_t HEADER_SIZE = 16;
/// Largest input read: stored files and captured packets are kilobytes; an endless input (/dev/zero,
/// a pipe that never ends) stops here with an error instead of growing without end.
constexpr std::size_t INPUT_LIMIT = std::size_t(64) << 20;
/// Largest payload an object file is inflated to, for the same reason (a zlib bomb).
constexpr std::size_t MAX_INFLATED = std::size_t(256) << 20;

/// Thrown for bad input; main() prints it and exits with status 1.
struct Failure {
    // An empty message means a bad command line, for which main() prints the usage instead.
    std::string message;
};

// Reads in chunks and does not ask for the size first, so pipes and devices work as well as
// regular files.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure{path + ": cannot be opened"};
    Bytes bytes;
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        auto got = static_cast<std::size_t>(in.gcount());
        // Tested before the chunk is appended, so the buffer never holds more than the limit.
        if (bytes.size() + got > INPUT_LIMIT)
            throw Failure{path + ": longer than " + std::to_string(INPUT_LIMIT >> 20) +
                          " MiB, more than any stored file or packet; not read"};
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // The last, short read sets the fail bit along with the end-of-file bit, so only bad() tells a
    // real read error from the normal end.
    if (in.bad()) throw Failure{path + ": cannot be read"};
    return bytes;
}

// Returns nothing when the data is damaged, empty or cut short, and throws only when the output
// grows too large. Bytes after the end of the stream are ignored.
std::optional<Bytes> inflate(const std::uint8_t* data, std::size_t size) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(data);
    // The cast loses nothing, because readFile() caps the input at 64 MiB.
    z.avail_in = static_cast<uInt>(size);
    Bytes out;
    std::uint8_t chunk[65536];
    int rc = Z_OK;
    // A truncated stream cannot loop forever: once the input is used up, a call without progress
    // returns Z_BUF_ERROR and ends the loop.
    while (rc == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        // The :: picks zlib's function; the plain name would mean this one.
        rc = ::inflate(&z, Z_NO_FLUSH);
        // avail_out is what zlib left unused, so the difference is the number of bytes produced in
        // this round.
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (out.size() > MAX_INFLATED) {
            // z_stream has no destructor, so its memory must be released before the throw as well.
            inflateEnd(&z);
            throw Failure{"the payload inflates past 256 MiB"};
        }
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// Reads four bytes with the highest first: 00 00 01 02 gives 258. There is no bounds check, so the
// caller must make sure that at + 3 lies inside the data.
std::uint32_t u32(const Bytes& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
           std::uint32_t(b[at + 3]);
}

kite::amf::DecodeOptions plainOptions() {
    kite::amf::DecodeOptions options;
    options.registry = nullptr; // show every class name as written, type nothing
    return options;
}

/// One AMF3 value from `bytes`, and how many bytes follow it.
std::pair<kite::amf::Value, std::size_t> decodeAmf3(std::span<const std::uint8_t> bytes,
                                                    const std::string& what) {
    kite::amf::Amf3Decoder decoder(bytes, plainOptions());
    auto r = decoder.read();
    if (!r) throw Failure{what + ": bad AMF3: " + r.error().text()};
    // The decoder's position after one value marks where that value ended, so the rest of the
    // input is what trails it.
    return {std::move(r).value(), bytes.size() - decoder.position()};
}

std::string trailingNote(std::size_t trailing) {
    return trailing ? "\n# " + std::to_string(trailing) + " byte(s) after the value" : "";
}

// Only a short file, a broken zlib stream or bad AMF3 stops the display. Header words that
// disagree with the file are added to the first output line as notes, since decoding goes by the
// real file size and not by the length field.
std::string showObjectFile(const std::string& path) {
    Bytes bytes = readFile(path);
    if (bytes.size() < HEADER_SIZE)
        throw Failure{path + ": not an object file: " + std::to_string(bytes.size()) +
                      " bytes, shorter than the 16-byte header"};
    std::optional<Bytes> payload = inflate(bytes.data() + HEADER_SIZE, bytes.size() - HEADER_SIZE);
    if (!payload) throw Failure{path + ": the payload after the 16-byte header is not a whole zlib stream"};
    auto [value, trailing] = decodeAmf3(*payload, path);

    // The two words are the halves of a 64-bit double, joined high word first and reinterpreted
    // bit by bit, not converted as a number.
    std::uint64_t timeBits = (std::uint64_t(u32(bytes, 8)) << 32) | u32(bytes, 12);
    std::string written = kite::amf::inspect(kite::amf::Value::date(std::bit_cast<double>(timeBits)));
    // substr(5) depends on how inspect() begins the text of a date, so the two must change
    // together.
    std::string header = "# object file: written " + written.substr(5) + ", payload " +
                         std::to_string(bytes.size() - HEADER_SIZE) + " bytes (" +
                         std::to_string(payload->size()) + " inflated)";
    if (u32(bytes, 0) != 0) header += ", first word " + std::to_string(u32(bytes, 0)) + " (not 0)";
    if (u32(bytes, 4) != bytes.size() - HEADER_SIZE)
        header += ", length field " + std::to_string(u32(bytes, 4)) + " (does not match)";
    return header + "\n" + kite::amf::inspect(value) + trailingNote(trailing);
}

std::string showRaw(const std::string& path) {
    Bytes bytes = readFile(path);
    auto [value, trailing] = decodeAmf3(bytes, path);
    return kite::amf::inspect(value) + trailingNote(trailing);
}

std::string showPacket(const std::string& path) {
    Bytes bytes = readFile(path);
    auto r = kite::amf::Packet::decode(bytes, plainOptions());
    if (!r) throw Failure{path + ": bad AMF packet: " + r.error().text()};
    return kite::amf::inspect(r.value());
}

// `high` holds the first digit of a pair until the second arrives, and -1 means none is waiting.
// In "1a" the 1 waits, then a counts as 10 and the byte is 1 * 16 + 10 = 26. White space is
// skipped even between the two digits of a byte.
Bytes parseHex(std::string_view text) {
    Bytes out;
    int high = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw Failure{"not hex: '" + std::string(1, c) + "' at position " + std::to_string(i + 1)};
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) throw Failure{"not hex: an odd number of digits"};
    if (out.empty()) throw Failure{"no bytes given"};
    return out;
}

// The input must hold exactly one value. The result is lower-case hex without spaces, so compare
// it with the input by bytes and not as text.
std::string roundtrip(std::string_view hex) {
    Bytes bytes = parseHex(hex);
    auto [value, trailing] = decodeAmf3(bytes, "the value");
    if (trailing) throw Failure{std::to_string(trailing) + " byte(s) after the value"};
    Bytes again = kite::amf::Amf3Encoder::encode(value);
    std::string out;
    // Room for two digits and the terminating zero.
    char buf[3];
    for (std::uint8_t b : again) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

std::string run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "show") return showObjectFile(args[1]);
    if (args.size() == 3 && args[0] == "show" && args[1] == "--raw") return showRaw(args[2]);
    if (args.size() == 3 && args[0] == "show" && args[1] == "--packet") return showPacket(args[2]);
    if (args.size() >= 2 && args[0] == "roundtrip") {
        std::string hex;
        // Joining the arguments lets the hex be given quoted or as separate words. Positions in
        // parseHex() messages count from 1 in this joined text.
        for (std::size_t i = 1; i < args.size(); ++i)
            hex += args[i] + " ";
        return roundtrip(hex);
    }
    throw Failure{""};
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << USAGE;
        return 0;
    }
    try {
        // run() returns the whole text before anything is printed, so a failure leaves stdout
        // empty.
        std::cout << run(argc, argv) << "\n";
        return 0;
    } catch (const Failure& f) {
        if (f.message.empty())
            std::cerr << USAGE;
        else
            std::cerr << "velmi-amf: " << f.message << "\n";
    } catch (const std::exception& e) {
        std::cerr << "velmi-amf: " << e.what() << "\n";
    }
    return 1;
}
