/*
 * Builds two self-signed authorities and three server certificates signed by them, then hands out
 * the paths of the files. create() has to succeed before those paths lead to anything, since the
 * getters just compose names inside the folder. Its steps go through one helper that runs a
 * command and turns a failure into text, and the first such text ends the work. The folder is
 * deleted with the object, so the object must outlive whatever reads the files.
 */
#pragma once

// A certificate authority and server certificates made at test time with the
// openssl command, in a temporary folder: nothing secret or long-lived is
// kept in the tree, and each run has its own keys.

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <tuple>

class TestCertificates
{
public:
    // Both fields are paths to files, not the PEM text itself.
    struct Server
    {
        QString certificate; // PEM, the server certificate
        QString key;         // PEM, its unencrypted private key
    };

    // Empty on success, else what failed.
    QString create()
    {
        // Checked first because the later steps all write into this folder.
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        // Both authorities come before the servers, because issue() signs with their .pem and .key
        // files.
        for (const QString &authority : {QStringLiteral("ca"), QStringLiteral("other-ca")}) {
            // With -x509 the request is signed by its own key straight away. -nodes leaves the key
            // unencrypted, so the signing step later needs no passphrase. CA:TRUE and keyCertSign
            // are what allow a verifier to accept the certificate as an issuer.
            const QString error = run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                       QStringLiteral("-keyout"), path(authority + QStringLiteral(".key")),
                                       QStringLiteral("-out"), path(authority + QStringLiteral(".pem")),
                                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                       QStringLiteral("/CN=Bus booking test authority ") + authority,
                                       QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                       QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
            if (!error.isEmpty())
                return error;
        }
        // Name, issuing authority and alternative names. The second and third entries each differ
        // from "loopback" in one respect, the host names or the issuer, so a refused connection
        // points to a single cause.
        const QList<std::tuple<QString, QString, QString>> servers = {
            {QStringLiteral("loopback"), QStringLiteral("ca"), QStringLiteral("IP:127.0.0.1,DNS:localhost")},
            {QStringLiteral("other-host"), QStringLiteral("ca"), QStringLiteral("DNS:booking.other.example")},
            {QStringLiteral("other-authority"), QStringLiteral("other-ca"), QStringLiteral("IP:127.0.0.1,DNS:localhost")},
        };
        for (const auto &[name, authority, altNames] : servers) {
            if (const QString error = issue(name, authority, altNames); !error.isEmpty())
                return error;
        }
        return {};
    }

    // The authority that issued "loopback" and "other-host".
    QString authority() const { return path(QStringLiteral("ca.pem")); }
    // "loopback" (127.0.0.1 and localhost), "other-host" (another host name,
    // same authority), "other-authority" (the right names, another authority).
    Server server(const QString &name) const
    {
        // The name has to be one of the three that create() issues; it is turned into paths
        // without a lookup.
        return {path(name + QStringLiteral(".pem")), path(name + QStringLiteral(".key"))};
    }

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Issues one server certificate in three steps: write the extensions file, make a key with a
    // signing request, and let the authority sign that request.
    QString issue(const QString &name, const QString &authority, const QString &altNames)
    {
        const QString extensions = path(name + QStringLiteral(".ext"));
        QFile file(extensions);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write ") + extensions;
        // Clients match the host against subjectAltName, so the addresses go here and the CN set
        // below is just a label.
        file.write("subjectAltName=" + altNames.toUtf8()
                   + "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
        // Closing flushes the text to disk before openssl, a separate process, reads it.
        file.close();
        QString error = run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                             QStringLiteral("-nodes"), QStringLiteral("-keyout"), path(name + QStringLiteral(".key")),
                             QStringLiteral("-out"), path(name + QStringLiteral(".csr")), QStringLiteral("-subj"),
                             QStringLiteral("/CN=") + name});
        if (!error.isEmpty())
            return error;
        // The extensions are passed at signing time through -extfile. The serial is raised before
        // use, giving 1001, 1002 and 1003 for the three servers, so no authority issues the same
        // number twice.
        return run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    path(name + QStringLiteral(".csr")), QStringLiteral("-CA"), path(authority + QStringLiteral(".pem")),
                    QStringLiteral("-CAkey"), path(authority + QStringLiteral(".key")), QStringLiteral("-set_serial"),
                    QString::number(++m_serial), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), extensions, QStringLiteral("-out"),
                    path(name + QStringLiteral(".pem"))});
    }

    QString run(const QStringList &arguments)
    {
        QProcess openssl;
        // openssl reports its errors on stderr; merging the channels lets readAll() below include
        // them in the returned text.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), arguments);
        // False both when a minute passes and when the program could not be started, for example
        // because it is not installed; errorString() tells the two apart.
        if (!openssl.waitForFinished(60000))
            return QStringLiteral("openssl did not finish: ") + openssl.errorString();
        if (openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
            return QStringLiteral("openssl ") + arguments.join(u' ') + QStringLiteral(" failed: ")
                + QString::fromLocal8Bit(openssl.readAll());
        return {};
    }

    // Removes the folder and the keys in it on destruction, and makes the class non-copyable.
    QTemporaryDir m_dir;
    int m_serial = 1000;
};
