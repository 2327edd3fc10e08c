// SPDX-License-Identifier: Apache-2.0
#include "tools/brx_offer_signing.h"

#include "tools/brx_offer_cli.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace brxoffer {

namespace {

// The PIN or the password, asked once: from the first line of `pinFile`, or typed on the
// terminal without being shown.
sign::PinSource pinFrom(const QString& pinFile) {
    return [pinFile](const QString& prompt) -> std::optional<QByteArray> {
        QByteArray line;
        if (!pinFile.isEmpty()) {
            line = sign::readBounded(pinFile, 4096, QStringLiteral("Файлът с ПИН кода"));
        } else {
            print(stderr, prompt);
            termios saved{};
            const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
            if (terminal) {
                termios quiet = saved;
                quiet.c_lflag &= ~tcflag_t(ECHO);
                ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
            }
            // Byte by byte, not as a C text: a zero byte stays in the line, to be refused.
            char buffer[4096];
            std::size_t length = 0;
            for (int c = 0; length < sizeof buffer && (c = std::getc(stdin)) != EOF;) {
                buffer[length++] = char(c);
                if (c == '\n')
                    break;
            }
            if (terminal) {
                ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
                std::fputs("\n", stderr);
            }
            if (length == 0)
                return std::nullopt;
            line = QByteArray(buffer, qsizetype(length));
            std::fill(std::begin(buffer), std::end(buffer), '\0');
        }
        const qsizetype end = line.indexOf('\n');
        if (end >= 0)
            line.truncate(end);
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    };
}

// The one certificate on the tokens `url` matches (all tokens present without it).
sign::TokenCertificate chosenTokenCertificate(const QString& url) {
    const std::vector<sign::TokenCertificate> found = sign::tokenCertificates(url);
    if (found.empty())
        throw data::Error(QStringLiteral("Няма сертификат за подписване на поставените карти. "
                                         "Поставете картата или посочете файл с --p12."));
    if (found.size() > 1) {
        QString text = QStringLiteral("Сертификатите за подписване са няколко; посочете един "
                                      "с --token URL:");
        for (const sign::TokenCertificate& certificate : found)
            text += QStringLiteral("\n  %1\n    %2")
                        .arg(certificate.url, certificate.certificate.subject);
        throw data::Error(text);
    }
    return found.front();
}

} // namespace

QString takeOption(QStringList& args, const QString& option) {
    const qsizetype at = args.indexOf(option);
    if (at < 0)
        return QString();
    if (at + 1 >= args.size() || args[at + 1].isEmpty())
        throw UsageError{option + QStringLiteral(" иска стойност")};
    const QString value = args[at + 1];
    args.remove(at, 2);
    return value;
}

void refuseUnknownOptions(const QStringList& positional) {
    for (const QString& arg : positional)
        if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
            throw UsageError{QStringLiteral("непозната опция: ") + arg};
}

KeyOptions takeKeyOptions(QStringList& args) {
    KeyOptions options;
    options.tokenUrl = takeOption(args, QStringLiteral("--token"));
    options.keyFile = takeOption(args, QStringLiteral("--p12"));
    options.pinFile = takeOption(args, QStringLiteral("--pin-file"));
    if (!options.tokenUrl.isEmpty() && !options.keyFile.isEmpty())
        throw UsageError{QStringLiteral("--token и --p12 не вървят заедно")};
    return options;
}

std::unique_ptr<sign::SigningKey> openSigningKey(const KeyOptions& options) {
    const QString& keyFile = options.keyFile;
    const sign::PinSource pin = pinFrom(options.pinFile);
    std::unique_ptr<sign::SigningKey> key;
    if (!keyFile.isEmpty()) {
        std::optional<QByteArray> password = pin(QStringLiteral("Парола за „%1“:").arg(keyFile));
        if (!password)
            return nullptr;
        key = sign::SigningKey::fromKeyFile(keyFile, *password);
        password->fill('\0');
        print(stderr, sign::certificateText(key->certificate()));
    } else {
        const sign::TokenCertificate certificate = chosenTokenCertificate(options.tokenUrl);
        print(stderr, sign::certificateText(certificate.certificate));
        // Refused before the PIN is asked: a certificate that cannot sign costs no try.
        if (const QString refusal =
                sign::signingRefusal(certificate.certificate, QDateTime::currentDateTimeUtc());
            !refusal.isEmpty())
            throw data::Error(refusal);
        key = sign::SigningKey::onToken(certificate, pin);
    }
    return key;
}

} // namespace brxoffer
