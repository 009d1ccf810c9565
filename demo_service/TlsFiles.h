#pragma once

#include <QSslConfiguration>
#include <QString>

#include <optional>

// The server side of HTTPS for the local booking service: a certificate
// (followed by any intermediate certificates of its chain) and its private
// key, both PEM files, as made by `openssl req`/`openssl x509`.
class TlsFiles
{
public:
    // The configuration a server presents, or none with `why` set when a
    // file cannot be read, holds no certificate, or holds no unencrypted RSA
    // or EC private key.
    static std::optional<QSslConfiguration> serverConfiguration(const QString &certificatePath,
                                                                const QString &keyPath, QString *why = nullptr);
};
