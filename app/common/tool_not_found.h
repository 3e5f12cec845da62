#pragma once

#include <QString>

// Windows' command-line tools end with exit code 1 for any failure: "no such key", "no such task" and
// "access is denied" alike. Only their text tells an absence from a refusal, in the language Windows
// speaks. These read it in English and French; any other text is no absence (the caller's state is
// then unknown, never "absent").
namespace vantrel {

// reg.exe query/delete: "ERROR: The system was unable to find the specified registry key or value." /
// "ERREUR : le système n'a pas trouvé la clé ou la valeur de Registre spécifiée."
bool regSaysNotFound(const QString& text);

// schtasks.exe /Query, /Delete: "ERROR: The system cannot find the file specified." (or "…the path
// specified.") / "ERREUR : Le fichier spécifié est introuvable." (or "Le chemin d'accès spécifié est
// introuvable.").
bool schtasksSaysNotFound(const QString& text);

}  // namespace vantrel
