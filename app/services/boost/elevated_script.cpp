#include "app/services/boost/elevated_script.h"

#include "app/platform/private_folder.h"
#include "app/platform/user_folders.h"
#include "app/services/boost/runner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

namespace vantrel::BoostService {

const QString kRefusedScript =
    QStringLiteral("ERROR:Le script administrateur a été modifié avant son lancement : exécution refusée.");

namespace {

QString quoted(const QString& value) {
    return QLatin1Char('\'') + _escapePsSingleQuoted(value) + QLatin1Char('\'');
}

}  // namespace

std::unique_ptr<QTemporaryDir> _makeElevationFolder(const QString& prefix) {
    const QString temp = UserFolders::temp();
    if (temp.isEmpty() || !QFileInfo(temp).isDir()) {
        throw std::runtime_error("aucun dossier temporaire pour le dossier d'élévation");
    }
    auto dir = std::make_unique<QTemporaryDir>(QDir(temp).filePath(prefix + QStringLiteral("XXXXXX")));
    if (!dir->isValid()) {
        throw std::runtime_error(QStringLiteral("impossible de créer le dossier d'élévation (%1)")
                                     .arg(dir->errorString())
                                     .toStdString());
    }
    // UTF-8 on both sides (Qt's file names on Unix; the Win32 layer widens from UTF-8), not the ANSI page.
    std::string why;
    if (!platform::restrictFolderToCurrentUser(dir->path().toUtf8().toStdString(), &why)) {
        throw std::runtime_error("impossible de protéger le dossier d'élévation (" + why + ")");
    }
    return dir;
}

QByteArray _writeScriptFile(const QString& path, const QString& script) {
    QByteArray bytes = QByteArray("\xEF\xBB\xBF") + script.toUtf8();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        throw std::runtime_error(
            QStringLiteral("impossible d'écrire %1 (%2)").arg(path, file.errorString()).toStdString());
    }
    return bytes;
}

QString _sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString _elevatedBootstrap(const QString& scriptPath, const QString& digest, const QString& refusalPath) {
    // Read once: the digest and the text that runs come from the same bytes, whatever happens to the
    // file afterwards. The byte-order mark is not part of the script.
    return QStringLiteral(
               "$ErrorActionPreference = 'Stop'\n$bytes = $null\ntry { $bytes = "
               "[System.IO.File]::ReadAllBytes(") +
           quoted(scriptPath) +
           QStringLiteral(
               ") } catch { }\n$digest = ''\nif ($bytes) { $digest = -join "
               "([System.Security.Cryptography.SHA256]::Create().ComputeHash($bytes) | ForEach-Object { "
               "$_.ToString('x2') }) }\nif ($digest -cne ") +
           quoted(digest) + QStringLiteral(") {\n  Set-Content -LiteralPath ") + quoted(refusalPath) +
           QStringLiteral(" -Value ") + quoted(kRefusedScript) +
           QStringLiteral(
               " -Encoding utf8\n  exit 3\n}\n$text = [System.Text.Encoding]::UTF8.GetString($bytes)\n"
               "if ($text.Length -gt 0 -and $text[0] -eq [char]0xFEFF) { $text = $text.Substring(1) }\n"
               "& ([ScriptBlock]::Create($text))\n");
}

QString _elevationLauncher(const QString& bootstrap) {
    // Base64 holds no blank and no quote, so Start-Process passes it on unchanged.
    return QStringLiteral(
               "try {\n  Start-Process -FilePath 'powershell' -Verb RunAs -WindowStyle Hidden -Wait "
               "-ArgumentList @(\n"
               "    '-NoProfile',\n    '-NonInteractive',\n    '-ExecutionPolicy',\n    'Bypass',\n"
               "    '-WindowStyle',\n    'Hidden',\n    '-EncodedCommand',\n    '") %
           QString::fromLatin1(_utf16LeBytes(bootstrap).toBase64()) %
           QStringLiteral(
               "'\n  ) -ErrorAction Stop | Out-Null\n  'OK'\n} catch {\n"
               // A refused prompt is Windows error 1223, in the user's language: its own text tells it.
               "  $refused = (New-Object System.ComponentModel.Win32Exception 1223).Message\n"
               "  $declined = $false\n"
               "  for ($e = $_.Exception; $e; $e = $e.InnerException) {\n"
               "    if (($e -is [System.ComponentModel.Win32Exception] -and $e.NativeErrorCode -eq 1223) -or "
               "$e.Message.Contains($refused)) { $declined = $true }\n"
               "  }\n"
               "  if ($declined) { 'DECLINED:' + $_.Exception.Message } else { 'ERROR:' + "
               "$_.Exception.Message }\n"
               "}\n");
}

QString _adminOnlyFolderScript(const QString& body) {
    // The rights are part of the creation, as in platform::createElevatedPrivateFolder: the temporary
    // folder of Windows lets every user add to a new folder until its ACL is set. OWNER RIGHTS withdraws
    // the owner's implicit right to rewrite the ACL, since an elevated process may own what it makes
    // under the user's own account. A .NET error does not stop a script under 'Continue': rethrown.
    return QStringLiteral(
               "$vr = Join-Path $env:SystemRoot ('Temp\\vantrel-' + [guid]::NewGuid().ToString('N'))\n"
               "$acl = New-Object System.Security.AccessControl.DirectorySecurity\n"
               "$acl.SetAccessRuleProtection($true, $false)\n"
               "foreach ($grant in @(@('S-1-5-32-544', 'FullControl'), @('S-1-5-18', 'FullControl'), "
               "@('S-1-3-4', 'ReadPermissions'))) { $acl.AddAccessRule((New-Object "
               "System.Security.AccessControl.FileSystemAccessRule((New-Object "
               "System.Security.Principal.SecurityIdentifier($grant[0])), $grant[1], 'ContainerInherit, "
               "ObjectInherit', 'None', 'Allow'))) }\n"
               "if (Test-Path -LiteralPath $vr) { throw 'le dossier administrateur de cette opération existe "
               "déjà' }\n"
               "try { $null = [System.IO.Directory]::CreateDirectory($vr, $acl) } catch { throw }\n"
               "try {\n") %
           body %
           QStringLiteral(
               "} finally {\n"
               "  Remove-Item -LiteralPath $vr -Recurse -Force -ErrorAction SilentlyContinue\n"
               "}\n");
}

}  // namespace vantrel::BoostService
