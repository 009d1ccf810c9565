// The dependency guard run by run-tests.sh must catch a package the project
// uses but install-deps.sh does not list: this machine has every package
// installed, so only leaving one out of the list shows the guard would see
// a fresh machine's gap.

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDependencyGuard : public QObject
{
    Q_OBJECT

private slots:
    void namesEveryPackageLeftOut();
};

void TestDependencyGuard::namesEveryPackageLeftOut()
{
    // One of each kind: a CMake package (Qt's WebSockets, which QtHttpServer's
    // configuration loads), a QML module a screen imports, and a program the
    // sanitizer run needs. None comes in through another listed package.
    const QStringList leftOut{u"qt6-websockets-dev"_s, u"qml6-module-qtquick-layouts"_s, u"llvm"_s};
    QProcess guard;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"BUS_DEPS_LEAVE_OUT"_s, leftOut.join(u' '));
    guard.setProcessEnvironment(env);
    guard.setProcessChannelMode(QProcess::MergedChannels);
    guard.start(u"bash"_s, {QStringLiteral(BUS_SOURCE_DIR) + u"/scripts/check-deps.sh"_s, QStringLiteral(BUS_BUILD_DIR)});
    QVERIFY(guard.waitForFinished(600000));
    const QString output = QString::fromUtf8(guard.readAll());
    QVERIFY2(guard.exitStatus() == QProcess::NormalExit && guard.exitCode() == 1, qPrintable(output));
    QVERIFY2(output.contains(u"qt6-websockets-dev: "_s), qPrintable(output));
    QVERIFY2(output.contains(u"qml6-module-qtquick-layouts: QML module QtQuick.Layouts"_s), qPrintable(output));
    // llvm-symbolizer is llvm-14's file; llvm is what pulls that in.
    QVERIFY2(output.contains(u"llvm-14: the program llvm-symbolizer"_s), qPrintable(output));
    // The packages still listed pass.
    QVERIFY2(!output.contains(u"qt6-base-dev:"_s), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestDependencyGuard)
#include "tst_dependency_guard.moc"
