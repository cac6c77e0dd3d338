// Where the settings of the service test come from, and what is stored.
#include <QtTest>

#include <QSet>
#include <QTemporaryDir>
#include <tuple>

#include "shell/app/settings.h"
#include "shell/app/settings_file.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/argument_parser.h"
#include "shell/cli/console_modes.h"

namespace {
const char* const environmentNames[] = {
    "DATAQUERY_ENDPOINT",      "DATAQUERY_USER",  "DATAQUERY_PASSWORD", "DATAQUERY_BROWSER",
    "DATAQUERY_PASSWORD_TYPE", "DATAQUERY_NONCE", "DATAQUERY_TIMESTAMP"};

// A file that cannot be opened reads as empty text, just like an empty file. A check that some
// text is absent therefore also passes when no file was written, so it needs a companion check
// that the file has content.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// QVERIFY returns from the function it stands in, so a failed open marks the test as failed but
// the caller runs on. The file is closed, and its text flushed, when the QFile goes out of scope,
// so callers can read it at once.
void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}
}  // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data supplies the rows
// for the slot of the same name without that ending.
class SettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and after each data row, even a failed one, so
    // no row sees the variables of the row before.
    void cleanup() {
        for (const char* name : environmentNames) qunsetenv(name);
    }

    // Each row fills the sources and names the four values that must win. An argument PWFILE
    // becomes the path of the row's password file when the row runs.
    void precedence_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");  // NAME=value
        QTest::addColumn<QByteArray>("file");          // settings.ini content
        QTest::addColumn<QByteArray>("passwordFile");  // written when an argument names it
        QTest::addColumn<QStringList>("expected");     // endpoint, user, password, browser

        const QString defaultEndpoint =
            QStringLiteral("http://localhost:9080/BrelvoWebTier/services/DataQueryService");
        // Holds no password on purpose: the row that uses only this file expects an empty one.
        const QByteArray fullFile =
            "[General]\nEndpointURL=http://file:1/s\nSecurityUserName=fileuser\n"
            "BrowserName=FileBrowser\n";
        const QStringList fullEnvironment = {"DATAQUERY_ENDPOINT=http://env:2/s",
                                             "DATAQUERY_USER=envuser", "DATAQUERY_PASSWORD=envpw",
                                             "DATAQUERY_BROWSER=EnvBrowser"};
        // Mixes the two spellings of an option, "--user=cliuser" and "--endpoint" followed by its
        // value, so both are covered.
        const QStringList fullArguments = {"--endpoint",      "http://cli:3/s", "--user=cliuser",
                                           "--password-file", "PWFILE",         "--browser",
                                           "CliBrowser"};

        QTest::newRow("built-in values")
            << QStringList() << QStringList() << QByteArray() << QByteArray()
            << QStringList{defaultEndpoint, "admin", "", "KTRVItemBrowser"};
        QTest::newRow("settings file over built-in")
            << QStringList() << QStringList() << fullFile << QByteArray()
            << QStringList{"http://file:1/s", "fileuser", "", "FileBrowser"};
        QTest::newRow("environment over settings file")
            << QStringList() << fullEnvironment << fullFile << QByteArray()
            << QStringList{"http://env:2/s", "envuser", "envpw", "EnvBrowser"};
        // The password file has two lines and only "clipw" is expected, so the rest of the file
        // must not become part of the password.
        QTest::newRow("command line over environment")
            << fullArguments << fullEnvironment << fullFile << QByteArray("clipw\nsecond line\n")
            << QStringList{"http://cli:3/s", "cliuser", "clipw", "CliBrowser"};
        // Sources are merged setting by setting, not chosen as a whole: the endpoint comes from
        // the file, the user from the environment, the browser from the command line, and the
        // password from none of them.
        QTest::newRow("each setting from its own source")
            << QStringList{"--browser", "CliBrowser"} << QStringList{"DATAQUERY_USER=envuser"}
            << QByteArray("[General]\nEndpointURL=http://file:1/s\n") << QByteArray()
            << QStringList{"http://file:1/s", "envuser", "", "CliBrowser"};
        QTest::newRow("password in the settings file is ignored")
            << QStringList() << QStringList() << QByteArray("[General]\nSecurityPassword=filepw\n")
            << QByteArray() << QStringList{defaultEndpoint, "admin", "", "KTRVItemBrowser"};
        // The entry ends at its equals sign, so the variable is set to an empty value and the
        // file's "fileuser" must still win.
        QTest::newRow("empty environment value counts as unset")
            << QStringList() << QStringList{"DATAQUERY_USER="} << fullFile << QByteArray()
            << QStringList{"http://file:1/s", "fileuser", "", "FileBrowser"};
        QTest::newRow("password file: first line without CRLF")
            << QStringList{"--password-file", "PWFILE"} << QStringList{"DATAQUERY_PASSWORD=envpw"}
            << QByteArray() << QByteArray("first\r\nsecond\r\n")
            << QStringList{defaultEndpoint, "admin", "first", "KTRVItemBrowser"};
        // Unlike an empty variable, an empty password file is a value given on purpose: it beats
        // "envpw" and yields an empty password.
        QTest::newRow("empty password file gives empty password")
            << QStringList{"--password-file", "PWFILE"} << QStringList{"DATAQUERY_PASSWORD=envpw"}
            << QByteArray() << QByteArray("")
            << QStringList{defaultEndpoint, "admin", "", "KTRVItemBrowser"};
    }
    void precedence() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, passwordFile);
        QFETCH(QStringList, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString settingsPath = dir.filePath("settings.ini");
        // An empty column means no file at all, so these rows also cover a settings path where
        // nothing exists.
        if (!file.isEmpty()) writeFile(settingsPath, file);
        const QString passwordPath = dir.filePath("password");
        // Written even when the content is empty, because the row with an empty password needs a
        // file that exists; an unreadable one is refused by parseArguments.
        writeFile(passwordPath, passwordFile);
        arguments.replaceInStrings("PWFILE", passwordPath);
        for (const QString& entry : environment) {
            // Splits at the first equals sign, so a value may contain more of them. For
            // "DATAQUERY_USER=envuser" the position is 14: the name is the first 14 characters and
            // the value starts at 15.
            const auto equals = entry.indexOf('=');
            qputenv(entry.left(equals).toUtf8().constData(), entry.mid(equals + 1).toUtf8());
        }

        // Has to come after the password file is written, since parsing the arguments already
        // reads that file.
        const shell::ParsedArguments commandLine =
            shell::parseArguments(shell::programCommand(), arguments);
        // The sources are listed strongest first: command line, environment, settings file. A
        // setting found in none of them keeps its built-in value.
        const shell::ServiceTestSettings settings =
            shell::resolveSettings({commandLine.settings, shell::environmentSettings(),
                                    shell::SettingsFile(settingsPath)},
                                   {}, nullptr)
                .service;
        // Same order as the "expected" column: endpoint, user, password, browser.
        const QStringList actual = {QString::fromStdString(settings.endpointUrl),
                                    QString::fromStdString(settings.userName),
                                    QString::fromStdString(settings.password),
                                    QString::fromStdString(settings.browserName)};
        QCOMPARE(actual, expected);
    }

    // A row's kind agrees with its field, so every source checks and stores it alike; a
    // secret's option names a file; names, options and variables are each one setting's.
    void everyRowOfTheTableIsConsistent() {
        // One set for names, options and variables together, so a name that equals another
        // setting's option fails as well.
        QSet<QString> seen;
        for (const shell::Setting& setting : shell::settingsTable()) {
            const shell::SettingDescription& d = setting.description;
            const QString name = QString::fromUtf8(d.name.data(), qsizetype(d.name.size()));
            // The field is a variant of pointers to members, so the alternative it holds tells the
            // value's type. Numbers may live in either settings struct.
            const bool number =
                std::holds_alternative<std::int64_t shell::ConnectionSettings::*>(setting.field) ||
                std::holds_alternative<std::int64_t shell::ServiceTestSettings::*>(setting.field);
            const bool flag =
                std::holds_alternative<bool shell::ServiceTestSettings::*>(setting.field);
            QVERIFY2(flag == (d.kind == shell::SettingKind::flag), qPrintable(name));
            // Works both ways: a flag must have no placeholder, and every other kind must have
            // one.
            QVERIFY2(flag == d.placeholder.empty(), qPrintable(name));
            QVERIFY2(number == (d.kind == shell::SettingKind::number), qPrintable(name));
            if (d.secret()) {
                QVERIFY2(d.option.ends_with("-file") && d.placeholder == "FILE", qPrintable(name));
                // Each secret has its kind, by which the keyring and `secret set` find it.
                QVERIFY2(!d.secretKind.empty(), qPrintable(name));
                // Compares addresses, so the lookup must return the table's own entry. Two secrets
                // of the same kind would fail here too, as one lookup cannot return both.
                QCOMPARE(shell::findSecret(d.secretKind), &setting);
                QVERIFY2(QString::fromStdString(shell::secretKindNames())
                             .contains(QString::fromUtf8(d.secretKind.data(),
                                                         qsizetype(d.secretKind.size()))),
                         qPrintable(name));
            } else {
                QVERIFY2(d.secretKind.empty(), qPrintable(name));
                QVERIFY2(shell::findSecret(d.name) == nullptr, qPrintable(name));
            }
            QVERIFY2(!setting.caption.empty(), qPrintable(name));
            QCOMPARE(shell::findSetting(d.name), &setting);
            for (const std::string_view key : {d.name, d.option, d.environment}) {
                // A string_view need not end in a null character, so its length is passed along.
                const QString text = QString::fromUtf8(key.data(), qsizetype(key.size()));
                QVERIFY2(!seen.contains(text), qPrintable(text));
                seen.insert(text);
            }
        }
    }

    void settingsFileFollowsXdgConfigHome() {
        // A null result means the variable was unset, which differs from set but empty. It is
        // restored by hand at the end because cleanup does not cover this variable.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", "/tmp/xdg-here");
        QCOMPARE(shell::SettingsFile::defaultPath(),
                 QStringLiteral("/tmp/xdg-here/dataquery-client/settings.ini"));
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(shell::SettingsFile::defaultPath(),
                 QDir::homePath() + QStringLiteral("/.config/dataquery-client/settings.ini"));
        if (!saved.isNull()) qputenv("XDG_CONFIG_HOME", saved);
    }

    void writtenFileHoldsEverythingButThePassword() {
        QTemporaryDir dir;
        // The folder "sub" does not exist yet, so the write has to create it.
        const QString path = dir.filePath("sub/settings.ini");
        shell::SettingsFile(path).writeGeneral(
            {{"http://h:1/p", "someone", "Pa55-never-stored", "B1"}, {}});
        // Looks at the raw text, so the password is caught under whatever key it might be stored.
        const QString text = readAll(path);
        QVERIFY(!text.contains("Pa55-never-stored"));
        QVERIFY(!text.contains("SecurityPassword"));
        // A new object reads the values back, so they must come from the disk and not from the
        // writer's memory.
        const shell::SettingsValues back = shell::SettingsFile(path).general();
        QCOMPARE(back.find("EndpointURL").value_or(""), std::string("http://h:1/p"));
        QCOMPARE(back.find("SecurityUserName").value_or(""), std::string("someone"));
        QCOMPARE(back.find("BrowserName").value_or(""), std::string("B1"));
        QVERIFY(!back.find("SecurityPassword"));
    }

    // The file's groups each change alone: the general settings, a profile, the marks of
    // the kept secrets and the explorer's group leave one another as they were.
    void theFileGroupsChangeAlone() {
        QTemporaryDir dir;
        const shell::SettingsFile file(dir.filePath("settings.ini"));
        file.writeGeneral({{"http://h:1/p", "u", "Never-Written-7", "b"}, {}});
        // The second value marks the profile as production, which is checked after the reload
        // below.
        shell::Profile dev{"dev", true};
        dev.values.byName["SecurityUserName"] = "d";
        file.writeProfile(dev);
        file.markSecretStored("dev", *shell::findSecret("password"), true);
        file.updateExplorerValues(
            {{"queryNames", QStringList{"Q1", "Q2"}}, {"suiteFile", QStringLiteral("s.yaml")}});
        // This second write is the real test: the profile, the secret's mark and the explorer's
        // values exist by now and must survive it. The general user turns from "u" to "v" while
        // the profile keeps "d".
        file.writeGeneral({{"http://h:2/p", "v", "Never-Written-7", "b"}, {}});
        // An invalid QVariant removes its key; keys not named in the map, here "queryNames", stay.
        file.updateExplorerValues({{"suiteFile", QVariant()}});
        QCOMPARE(file.general().find("SecurityUserName"), std::string("v"));
        QCOMPARE(file.profileNames(), std::vector<std::string>{"dev"});
        const auto stored = file.profile("dev");
        QVERIFY(stored && stored->production);
        QCOMPARE(stored->values.find("SecurityUserName"), std::string("d"));
        QCOMPARE(stored->storedSecrets, std::vector<std::string>{"password"});
        // The mark was set for "dev", so asking without a profile must not find it.
        QCOMPARE(file.storedSecrets({}), std::vector<std::string>{});
        const QVariantMap explorer = file.explorerValues();
        QCOMPARE(explorer.value("queryNames").toStringList(), (QStringList{"Q1", "Q2"}));
        QVERIFY(!explorer.contains("suiteFile"));
        QVERIFY(!readAll(file.path()).contains("Never-Written-7"));
        // No file: nothing read, nothing written.
        const shell::SettingsFile none;
        none.writeGeneral({{"http://h:3/p", "w", "x", "b"}, {}});
        QVERIFY(none.general().byName.empty());
        QVERIFY(none.profileNames().empty());
    }

    // Leaving the password out of a write is not enough: a key already in the file has to be
    // removed.
    void writingDropsAHandWrittenPassword() {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        writeFile(path, "[General]\nSecurityPassword=handwritten\n");
        shell::SettingsFile(path).writeGeneral({{"http://h:1/p", "u", "x", "b"}, {}});
        QVERIFY(!readAll(path).contains("handwritten"));
    }

    // The security header's settings from each source; a flag's option takes no value.
    void securityHeaderSettings_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");  // type, nonce, seconds
        QTest::newRow("built-in") << QStringList() << QStringList() << QByteArray()
                                  << "text false 0";
        QTest::newRow("command line")
            << QStringList{"--password-type", "digest", "--nonce", "--timestamp=300"}
            << QStringList() << QByteArray() << "digest true 300";
        // The value "1" counts as true for a flag; "on" is refused, as a later test shows.
        QTest::newRow("environment") << QStringList()
                                     << QStringList{"DATAQUERY_PASSWORD_TYPE=digest",
                                                    "DATAQUERY_NONCE=1", "DATAQUERY_TIMESTAMP=60"}
                                     << QByteArray() << "digest true 60";
        // Only the nonce is overridden: the option turns the file's false into true, while
        // "digest" and 30 still come from the file.
        QTest::newRow("settings file, the option over it")
            << QStringList{"--nonce"} << QStringList()
            << QByteArray("[General]\nPasswordType=digest\nNonce=false\nTimestamp=30\n")
            << "digest true 30";
    }
    void securityHeaderSettings() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        if (!file.isEmpty()) writeFile(path, file);
        for (const QString& entry : environment) {
            const auto equals = entry.indexOf('=');
            qputenv(entry.left(equals).toUtf8().constData(), entry.mid(equals + 1).toUtf8());
        }
        const shell::ProgramSettings settings = shell::resolveSettings(
            {shell::parseArguments(shell::programCommand(), arguments).settings,
             shell::environmentSettings(), shell::SettingsFile(path)},
            {}, nullptr);
        const auto& s = settings.service;
        // Joins the three values into one text, such as "digest true 300", to match the "expected"
        // column.
        QCOMPARE(QString::fromStdString(s.passwordType + (s.nonce ? " true " : " false ") +
                                        std::to_string(s.timestampSeconds)),
                 expected);
    }

    void badSecurityHeaderSettingsAreRefusedByName() {
        // The messages name the setting, not the variable it came from. "Digest" fails because the
        // choice is case-sensitive.
        for (const auto& [name, value, message] :
             {std::tuple{"DATAQUERY_PASSWORD_TYPE", "Digest",
                         "The setting PasswordType is not one of text|digest"},
              std::tuple{"DATAQUERY_NONCE", "on", "The setting Nonce is neither true nor false"},
              std::tuple{"DATAQUERY_TIMESTAMP", "-1",
                         "The setting Timestamp is not a whole number of at least 0"}}) {
            qputenv(name, value);
            try {
                shell::resolveSettings({{}, shell::environmentSettings()}, {}, nullptr);
                // Reached only if nothing was thrown; it ends the test and names the variable that
                // was accepted.
                QFAIL(name);
            } catch (const shell::SettingsError& error) {
                QCOMPARE(QString::fromUtf8(error.what()), QString::fromUtf8(message));
            }
            // Needed inside the loop, as cleanup runs only after the whole test: a bad password
            // type left behind could be reported in place of the next variable's error.
            qunsetenv(name);
        }
    }

    void badCommandLines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "unknown argument --bogus";
        QTest::newRow("missing value")
            << QStringList{"--endpoint"} << "missing value for --endpoint";
        QTest::newRow("value on a flag") << QStringList{"--check=yes"} << "--check takes no value";
        QTest::newRow("value on --nonce")
            << QStringList{"--nonce=false"} << "--nonce takes no value";
        // A bad value is refused while parsing, and the message names the option the user typed
        // rather than the setting.
        QTest::newRow("unknown password type") << QStringList{"--password-type", "hash"}
                                               << "--password-type is not one of text|digest";
        QTest::newRow("timestamp not a number")
            << QStringList{"--timestamp", "5m"} << "bad number '5m' for --timestamp";
        QTest::newRow("unreadable password file")
            << QStringList{"--password-file", "/nonexistent/pw"}
            << "cannot read the password file '/nonexistent/pw'";
    }
    void badCommandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        try {
            shell::parseArguments(shell::programCommand(), arguments);
            // Fails the row if parsing returns normally. An exception of another type is not
            // caught here and fails the test as well.
            QFAIL("accepted");
        } catch (const shell::CommandLineError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }

    void consoleModesAreRecognised() {
        QVERIFY(shell::wantsConsole({"--user", "x", "--check"}));
        QVERIFY(shell::wantsConsole({"--help"}));
        QVERIFY(shell::wantsConsole({"--version"}));
        QVERIFY(!shell::wantsConsole({"--user", "x"}));
        // A mistake is told in the console, not hidden behind a missing display.
        QVERIFY(shell::wantsConsole({"--bogus"}));
        // A word that is no command counts as a mistake too, just like an unknown option.
        QVERIFY(shell::wantsConsole({"foo"}));
        QVERIFY(shell::wantsConsole({"explore", "--bogus"}));
        QVERIFY(shell::wantsConsole({"explore", "--help"}));
        QVERIFY(!shell::wantsConsole({"explore", "--user", "x"}));
        // Every command but explore runs in the console.
        for (const char* command : {"call", "run", "diff", "clone", "profile", "secret"}) {
            // The second argument puts the command's name in the failure message, since the loop
            // would otherwise hide which one failed.
            QVERIFY2(shell::wantsConsole({command}), command);
        }
        // Qt's own options are Qt's.
        QVERIFY(!shell::wantsConsole({"-platform", "offscreen", "--user", "x"}));
        QVERIFY(!shell::wantsConsole({"-reverse", "explore"}));
    }
};

// Creates no application object, so code under test here must work without a QCoreApplication.
QTEST_APPLESS_MAIN(SettingsTest)
#include "settings_test.moc"
