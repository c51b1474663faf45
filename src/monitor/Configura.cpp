#include "monitor/Configura.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>

#include "monitor/ArquivoIni.h"
#include "monitor/IndicesLoja.h"
#include "monitor/IniFile.h"
#include "monitor/Opcoes.h"
#include "monitor/RelatorioStatus.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/sys/Clock.h"

namespace quelvo {

namespace {

bool Igual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view SemBrancos(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// "[nome]" → "nome"; nothing for any other line.
std::optional<std::string_view> Secao(std::string_view linha) {
    linha = SemBrancos(linha);
    if (linha.size() < 2 || linha.front() != '[' || linha.back() != ']') return std::nullopt;
    return SemBrancos(linha.substr(1, linha.size() - 2));
}

// "chave=valor" → "chave"; nothing for comments and other lines.
std::optional<std::string_view> Chave(std::string_view linha) {
    const std::string_view limpa = SemBrancos(linha);
    if (limpa.empty() || limpa.front() == ';' || limpa.front() == '#') return std::nullopt;
    const std::size_t igual = limpa.find('=');
    if (igual == std::string_view::npos) return std::nullopt;
    return SemBrancos(limpa.substr(0, igual));
}

std::string ErroDoSistema(const std::string& oque, const std::filesystem::path& caminho) {
    return oque + " " + caminho.string() + ": " + std::strerror(errno);
}

// The file's bytes, or nothing when it is not there.
std::optional<std::string> Conteudo(const std::filesystem::path& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return std::nullopt;
        throw Exception(ErroDoSistema("Não foi possível ler", arquivo));
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string ErroHost(std::string_view host) {
    if (SemBrancos(host).empty()) return "Informe o servidor do banco de dados (nome ou endereço).";
    if (SemBrancos(host).size() != host.size() || host.find_first_of(" \t\r\n") != std::string_view::npos)
        return "O servidor do banco de dados não pode ter espaços: \"" + std::string(host) + "\".";
    return {};
}

std::string ErroPorta(std::string_view porta) {
    int valor = 0;
    bool numero = !porta.empty() && porta.size() <= 5;
    for (const char c : porta) {
        if (c < '0' || c > '9') {
            numero = false;
            break;
        }
        valor = valor * 10 + (c - '0');
    }
    if (numero && valor >= 1 && valor <= 65535) return {};
    return "A porta precisa ser um número de 1 a 65535: \"" + std::string(porta) + "\".";
}

std::string ErroFuso(std::string_view fuso) {
    if (IsKnownTimeZone(fuso)) return {};
    return "Fuso horário desconhecido: \"" + std::string(fuso) +
           "\". Use um nome do banco de fusos do sistema, como America/Sao_Paulo ou America/Manaus.";
}

std::string ErroUrlScanntech(std::string_view url) {
    const std::string_view resto = url.starts_with("https://")  ? url.substr(8)
                                   : url.starts_with("http://") ? url.substr(7)
                                                                : std::string_view();
    const std::string_view host = resto.substr(0, resto.find_first_of("/:?#"));
    if (!host.empty() && url.find_first_of(" \t\r\n") == std::string_view::npos) return {};
    return "O endereço da Scanntech precisa começar com http:// ou https:// e nomear um servidor: \"" +
           std::string(url) + "\".";
}

std::string ComChaves(std::string_view texto, const std::vector<TChaveIni>& chaves) {
    const std::string fimDeLinha = texto.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::vector<std::string> linhas;
    for (std::size_t inicio = 0; inicio < texto.size();) {
        std::size_t fim = texto.find('\n', inicio);
        if (fim == std::string_view::npos) fim = texto.size();
        std::string_view linha = texto.substr(inicio, fim - inicio);
        if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
        linhas.emplace_back(linha);
        inicio = fim + 1;
    }
    for (const TChaveIni& c : chaves) {
        const std::string nova = c.Chave + "=" + c.Valor;
        // Where the section's first occurrence starts and ends (its last non-blank line).
        std::optional<std::size_t> secao, ultima;
        bool feita = false;
        for (std::size_t i = 0; i < linhas.size() && !feita; ++i) {
            if (const auto s = Secao(linhas[i])) {
                if (secao) break;
                if (Igual(*s, c.Secao)) secao = ultima = i;
                continue;
            }
            if (!secao) continue;
            if (!SemBrancos(linhas[i]).empty()) ultima = i;
            if (const auto k = Chave(linhas[i]); k && Igual(*k, c.Chave)) {
                linhas[i] = nova;
                feita = true;
            }
        }
        if (feita) continue;
        if (secao) {
            linhas.insert(linhas.begin() + static_cast<std::ptrdiff_t>(*ultima + 1), nova);
        } else {
            while (!linhas.empty() && SemBrancos(linhas.back()).empty()) linhas.pop_back();
            if (!linhas.empty()) linhas.emplace_back();
            linhas.push_back("[" + c.Secao + "]");
            linhas.push_back(nova);
        }
    }
    std::string out;
    for (const std::string& l : linhas) out += l + fimDeLinha;
    return out;
}

TGravacaoIni GravaArquivoIni(const std::filesystem::path& arquivo, const std::string& texto) {
    const std::optional<std::string> antes = Conteudo(arquivo);
    if (antes && *antes == texto) return TGravacaoIni::Igual;

    const std::filesystem::path pasta = arquivo.has_parent_path() ? arquivo.parent_path() : ".";
    struct stat dono {};
    if (::stat((antes ? arquivo : pasta).c_str(), &dono) != 0)
        throw Exception(ErroDoSistema("Não foi possível ler", antes ? arquivo : pasta));

    std::string modelo = (pasta / ("." + arquivo.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(modelo.data());
    if (fd < 0) throw Exception(ErroDoSistema("Não foi possível criar um arquivo em", pasta));
    const std::filesystem::path temporario = modelo;
    const auto falha = [&](const std::string& oque, const std::filesystem::path& caminho) {
        const std::string mensagem = ErroDoSistema(oque, caminho);
        ::close(fd);
        ::unlink(temporario.c_str());
        throw Exception(mensagem);
    };
    if (::fchmod(fd, 0600) != 0) falha("Não foi possível proteger", temporario);
    if (::geteuid() == 0 && ::fchown(fd, dono.st_uid, dono.st_gid) != 0)
        falha("Não foi possível dar o dono de", temporario);
    for (std::size_t feito = 0; feito < texto.size();) {
        const ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) falha("Não foi possível gravar", temporario);
        feito += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) falha("Não foi possível gravar", temporario);
    if (antes) {
        // The previous file under its new name first: a failure here leaves the old one in place.
        const std::filesystem::path anterior = arquivo.string() + ".anterior";
        ::unlink(anterior.c_str());
        if (::link(arquivo.c_str(), anterior.c_str()) != 0) falha("Não foi possível guardar", anterior);
    }
    if (::rename(temporario.c_str(), arquivo.c_str()) != 0) falha("Não foi possível substituir", arquivo);
    ::close(fd);
    if (const int p = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY); p >= 0) {
        ::fsync(p);
        ::close(p);
    }
    return TGravacaoIni::Gravado;
}

namespace {

// The first line of the password's file, or of `entrada` for "-".
std::string LeSenha(const std::string& arquivo, std::istream& entrada) {
    std::string linha;
    if (arquivo == "-") {
        std::getline(entrada, linha);
    } else {
        std::ifstream in(arquivo, std::ios::binary);
        if (!in)
            throw Exception("Não foi possível ler a senha de " + arquivo + ": " + std::strerror(errno) + ".");
        std::getline(in, linha);
    }
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    return linha;
}

// The indexes the monitor's statements rely on that the store lacks, created one by one without
// stopping the registers (concurrently: no transaction around it, writes go on meanwhile). Only
// when the technician asks for it: the monitor never changes the store's schema on its own. A
// refusal (the login does not own the table) is told and the rest goes on.
void CriaIndicesFaltando(const TParametrosBanco& banco, std::ostream& out, std::ostream& err) {
    try {
        db::TConnectionParams params;
        AplicaParametrosBanco(banco, params);
        db::TConnection conexao(params);
        conexao.Connect();
        const std::vector<TIndiceLoja> faltando = IndicesFaltando(conexao);
        if (faltando.empty()) out << "Índices de que as consultas do monitor dependem: todos presentes.\n";
        for (const TIndiceLoja& i : faltando) {
            out << "Criando " << ComandoCriacao(i) << '\n';
            try {
                conexao.ExecuteDirect(ComandoCriacao(i));
            } catch (const std::exception& e) {
                err << "O índice " << i.Nome << " não foi criado: " << e.what() << '\n';
            }
        }
    } catch (const std::exception& e) {
        err << "Os índices não foram conferidos: " << e.what() << '\n';
    }
}

}  // namespace

int ExecutaConfigura(const std::string& programPath, const TOpcoesConfigura& opcoes, std::istream& entrada,
                     std::ostream& out, std::ostream& err) {
    const std::filesystem::path arquivo = std::filesystem::path(programPath).parent_path() / kArquivoIni;
    if (const std::string erro = ErroArquivoIni(arquivo.string()); !erro.empty()) {
        err << erro << '\n';
        return kSaidaSemBanco;
    }
    const TIniFile atual(arquivo.string());
    TParametrosBanco banco = LeParametrosBanco(arquivo.string());
    if (opcoes.Host) banco.Host = *opcoes.Host;
    if (opcoes.Nome) banco.Nome = *opcoes.Nome;
    if (opcoes.Login) banco.Login = *opcoes.Login;
    if (opcoes.Porta) banco.Porta = *opcoes.Porta;
    std::string fuso = LeFusoHorario(arquivo.string());
    if (opcoes.Fuso) fuso = *opcoes.Fuso;

    std::vector<std::string> erros;
    for (std::string e : {ErroHost(banco.Host), ErroPorta(banco.Porta), fuso.empty() ? "" : ErroFuso(fuso)})
        if (!e.empty()) erros.push_back(std::move(e));
    if (banco.Nome.empty()) erros.push_back("Informe o nome do banco de dados da loja.");
    if (banco.Login.empty()) erros.push_back("Informe o usuário do banco de dados.");
    bool senhaDada = false;
    if (opcoes.SenhaArquivo) {
        try {
            banco.Senha = LeSenha(*opcoes.SenhaArquivo, entrada);
            senhaDada = true;
        } catch (const Exception& e) {
            erros.push_back(e.what());
        }
    }
    if (!erros.empty()) {
        for (const std::string& e : erros) err << e << '\n';
        return kSaidaUso;
    }

    // The database answers with these values before the file changes.
    try {
        db::TConnectionParams params;
        AplicaParametrosBanco(banco, params);
        params.ConnectTimeoutSeconds = 10;
        db::TConnection conexao(params);
        conexao.Connect();
    } catch (const std::exception& e) {
        err << "O banco de dados recusou a conexão com esses dados (" << banco.Login << "@" << banco.Host
            << ":" << banco.Porta << "/" << banco.Nome << "): " << e.what() << "\nNada foi gravado.\n";
        return kSaidaSemBanco;
    }

    std::vector<TChaveIni> chaves = {{"bd", "host", banco.Host},
                                     {"bd", "nome", banco.Nome},
                                     {"dadosbanco", "login", banco.Login},
                                     {"dadosbanco", "porta", banco.Porta}};
    // The password only when given or already written: the built-in default stays out of the file.
    if (senhaDada || atual.ReadString("dadosbanco", "senha", "\x01") != "\x01")
        chaves.push_back({"dadosbanco", "senha", banco.Senha});
    if (!fuso.empty()) chaves.push_back({"loja", "fusohorario", fuso});
    std::string texto;
    {
        std::ifstream in(arquivo, std::ios::binary);
        texto.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    try {
        if (GravaArquivoIni(arquivo, ComChaves(texto, chaves)) == TGravacaoIni::Igual)
            out << arquivo.string() << " já tinha esses valores; nada mudou.\n";
        else
            out << arquivo.string() << " gravado"
                << (texto.empty() ? "" : " (o anterior ficou em " + arquivo.string() + ".anterior)") << ".\n";
    } catch (const Exception& e) {
        err << e.what() << '\n';
        return kSaidaSemBanco;
    }

    if (opcoes.CriaIndices) CriaIndicesFaltando(banco, out, err);

    out << '\n';
    const int status = RelatorioStatus(programPath, false, out);
    out << '\n';
    if (status != kSaidaOk) {
        out << "A loja ainda não está pronta: veja acima o que falta.\n";
        return kSaidaSemBanco;
    }
    out << "A loja está pronta. Falta só ligar o serviço: sudo systemctl enable --now "
           "quelvo-monitor-scanntech\n";
    return kSaidaOk;
}

}  // namespace quelvo
