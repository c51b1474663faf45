#pragma once
// Reading of settings files in the Windows profile-file form: "[section]" lines and "key=value"
// lines, sections and keys compared without regard to letter case.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo {

class TIniFile {
public:
    // Reads the whole file at once and releases it; a missing or unreadable file reads as empty.
    explicit TIniFile(std::string fileName);
    // Why a file that is there could not be read (the system's text: "Permission denied"); empty
    // when it was read, and when there is no such file.
    const std::string& ErroLeitura() const { return FErroLeitura; }
    // Settings given as text (UTF-8, or Windows-1252 when it is not valid UTF-8).
    static TIniFile FromText(std::string_view text);

    // The value of the key in the first section of that name, blanks around it and one pair of
    // matching surrounding quotes removed; `defaultValue` only when the section or the key is
    // missing (a key present with nothing after "=" gives the empty text).
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

private:
    TIniFile() = default;
    void Parse(std::string_view text);
    const std::string* Find(std::string_view section, std::string_view key) const;

    struct TSection {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Values;
    };
    std::string FFileName;
    std::string FErroLeitura;
    std::vector<TSection> FSections;
};

}  // namespace quelvo
