#pragma once
// The pieces of setting up a store: the checks of what a technician gives for arquivo.ini and the
// store's Scanntech account, and arquivo.ini written with new values, whole or not at all, the
// rest of the file (other programs' keys, comments) as it was.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

struct TOpcoesConfigura;

// Each check gives the message for the technician, in Portuguese; empty when the value is good.
std::string ErroHost(std::string_view host);
std::string ErroPorta(std::string_view porta);  // a whole number from 1 to 65535
std::string ErroFuso(std::string_view fuso);    // a zone of the system's zone database
std::string ErroUrlScanntech(std::string_view url);

struct TChaveIni {
    std::string Secao, Chave, Valor;
};

// `texto` (a settings file) with each key set: its value replaced where the key stands (sections
// and keys compared without regard to letter case, as they are read), else the key added at the end
// of its section, else the section added at the end. Every other line stays as it was, and the
// file's line ends (CRLF or LF) are kept.
std::string ComChaves(std::string_view texto, const std::vector<TChaveIni>& chaves);

enum class TGravacaoIni { Igual, Gravado };

// Writes `texto` as the settings file `arquivo`: nothing when the file already holds exactly that
// (Igual); otherwise a temporary file in the same folder, mode 0600, then renamed over it, so that
// a reader sees the old file or the new one and never half of one. Run as root, the new file keeps
// the owner of the old (else of the folder): the service's user must still read it. The previous
// file stays as "<arquivo>.anterior". Raises Exception, the file untouched, when it cannot.
TGravacaoIni GravaArquivoIni(const std::filesystem::path& arquivo, const std::string& texto);

// --configura from its options: the values checked (exit 2 with what is wrong), the database tried
// with them by the monitor's own code before anything is written (exit 1 with the server's
// words), arquivo.ini beside `programPath` written (a value not given keeps today's), then the
// status report; 0 when the store is ready, 1 when something is still missing. `entrada` gives
// the password when its file is "-".
int ExecutaConfigura(const std::string& programPath, const TOpcoesConfigura& opcoes, std::istream& entrada,
                     std::ostream& out, std::ostream& err);

}  // namespace quelvo
