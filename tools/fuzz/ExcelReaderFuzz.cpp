// libFuzzer target for the spreadsheet reader: any input must either open or fail with the
// project's exception, and every cell of what opens must read without fault.
//
// An input starting with 'Z' is taken whole as the file. Any other input is split at "\n@@\n" into
// the workbook, its relationships, the first sheet, the shared strings and the styles, which are
// packed into a valid zip first: mutations of a compressed archive almost never get past its
// checksums, so this is the way the fuzzer reaches the XML.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "platform/xlsx/qvExcelReader.h"

namespace {

void Le16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Le32(std::string& out, uint32_t v) {
    Le16(out, static_cast<uint16_t>(v & 0xFFFF));
    Le16(out, static_cast<uint16_t>(v >> 16));
}

// A zip archive with the entries stored uncompressed.
std::string Zip(const std::vector<std::pair<std::string, std::string_view>>& entries) {
    std::string zip, central;
    for (const auto& [name, data] : entries) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        Le32(zip, 0x04034b50);
        Le16(zip, 20);
        Le16(zip, 0);
        Le16(zip, 0);  // stored
        Le32(zip, 0);  // time and date
        Le32(zip, crc);
        Le32(zip, static_cast<uint32_t>(data.size()));
        Le32(zip, static_cast<uint32_t>(data.size()));
        Le16(zip, static_cast<uint16_t>(name.size()));
        Le16(zip, 0);
        zip += name;
        zip += data;
        Le32(central, 0x02014b50);
        Le16(central, 20);
        Le16(central, 20);
        Le16(central, 0);
        Le16(central, 0);
        Le32(central, 0);
        Le32(central, crc);
        Le32(central, static_cast<uint32_t>(data.size()));
        Le32(central, static_cast<uint32_t>(data.size()));
        Le16(central, static_cast<uint16_t>(name.size()));
        Le32(central, 0);  // extra and comment lengths
        Le32(central, 0);  // disk, internal attributes
        Le32(central, 0);  // external attributes
        Le32(central, offset);
        central += name;
    }
    const uint32_t start = static_cast<uint32_t>(zip.size());
    zip += central;
    Le32(zip, 0x06054b50);
    Le32(zip, 0);
    Le16(zip, static_cast<uint16_t>(entries.size()));
    Le16(zip, static_cast<uint16_t>(entries.size()));
    Le32(zip, static_cast<uint32_t>(central.size()));
    Le32(zip, start);
    Le16(zip, 0);
    return zip;
}

std::string Workbook(std::string_view input) {
    static const char* const names[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                        "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"};
    std::vector<std::pair<std::string, std::string_view>> entries;
    for (const char* name : names) {
        const auto end = input.find("\n@@\n");
        entries.emplace_back(name, input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 4);
    }
    return Zip(entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string file =
        !input.empty() && input[0] == 'Z' ? std::string(input.substr(1)) : Workbook(input);
    std::unique_ptr<quelvo::TqvExcelReader> excel;
    try {
        excel = quelvo::TqvExcelReader::FromBytes(file, "fuzz.xlsx");
    } catch (const quelvo::Exception&) {
        return 0;
    }
    // A damaged dimension may claim a million rows; the first ones show every way a cell reads.
    int rows = 0;
    for (excel->First(); !excel->Eof() && rows < 200; excel->Next(), ++rows) {
        for (int c = 0; c < excel->ColCount() && c < 64; ++c) {
            quelvo::TqvExcelField* f = excel->FieldByName(excel->Header()[static_cast<std::size_t>(c)]);
            if (!f) __builtin_trap();  // every header answers
            f->AsString();
            f->AsInteger();
            f->AsFloat();
            f->AsBoolean();
            f->AsDateTime();
        }
    }
    return 0;
}
