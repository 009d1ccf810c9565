/*
 * Builds a TLS server configuration from two PEM files, starting from Qt's default settings. The
 * files are read first, then parsed, and the first step that fails ends the work with no
 * configuration. The reason goes to `why` when the caller passed one.
 */
#include "TlsFiles.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

using namespace Qt::StringLiterals;

namespace {

std::optional<QByteArray> readAll(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = u"cannot read "_s + path + u": "_s + file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

QSslKey keyFrom(const QByteArray &pem)
{
    // QSslKey must be told the algorithm and is null when the data does not fit it, so each is
    // tried in turn.
    for (const auto algorithm : {QSsl::Rsa, QSsl::Ec}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return {};
}

} // namespace

std::optional<QSslConfiguration> TlsFiles::serverConfiguration(const QString &certificatePath,
                                                               const QString &keyPath, QString *why)
{
    const auto certificatePem = readAll(certificatePath, why);
    // The key is read only after the certificate, so an error about the certificate is not
    // overwritten.
    const auto keyPem = certificatePem ? readAll(keyPath, why) : std::nullopt;
    if (!keyPem)
        return std::nullopt;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(*certificatePem, QSsl::Pem);
    if (chain.isEmpty() || chain.constFirst().isNull()) {
        if (why)
            *why = certificatePath + u" holds no PEM certificate"_s;
        return std::nullopt;
    }
    const QSslKey key = keyFrom(*keyPem);
    if (key.isNull()) {
        if (why)
            *why = keyPath + u" holds no unencrypted RSA or EC private key"_s;
        return std::nullopt;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    return configuration;
}
