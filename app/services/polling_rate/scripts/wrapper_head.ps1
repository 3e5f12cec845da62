$ErrorActionPreference = 'Stop'
$script:VantrelProgressPath = '{{PROGRESS}}'
function Set-Progress([int]$Percent, [string]$Label) {
    try {
        [System.IO.File]::WriteAllText($script:VantrelProgressPath, ([string]$Percent + '|' + $Label),
            (New-Object System.Text.UTF8Encoding($true)))
    } catch { }
}
# A failure as the user reads it: a step's own French sentence as it is; a Windows or .NET error, whose
# text is in English or in the system's language, as a French sentence of its kind, its own text kept
# apart as the detail.
function Get-PollingFailure($Record) {
    if ($Record.FullyQualifiedErrorId -eq 'VantrelPollingStep') {
        return [ordered]@{ error = [string]$Record.Exception.Message; detail = '' }
    }
    for ($e = $Record.Exception; $e; $e = $e.InnerException) {
        $sentence = $null
        if ($e -is [System.UnauthorizedAccessException] -or $e -is [System.Security.SecurityException]) {
            $sentence = "Windows a refusé l'accès nécessaire à l'opération."
        } elseif ($e -is [System.IO.FileNotFoundException] -or $e -is [System.IO.DirectoryNotFoundException] -or
            $e -is [System.Management.Automation.ItemNotFoundException]) {
            $sentence = 'Un fichier ou un dossier nécessaire est introuvable.'
        } elseif ($e -is [System.IO.IOException]) {
            $sentence = 'Un fichier nécessaire est en cours d''utilisation ou illisible.'
        } elseif ($e -is [System.ComponentModel.Win32Exception]) {
            $sentence = 'Windows a refusé l''opération (erreur ' + $e.NativeErrorCode + ').'
        } elseif ($e -is [System.Management.Automation.CommandNotFoundException]) {
            $sentence = 'Un outil de Windows nécessaire à l''opération est introuvable.'
        }
        if ($sentence) { return [ordered]@{ error = $sentence; detail = [string]$e.Message } }
    }
    # The innermost text: a method's own failure, without the "Exception calling" wrapping around it.
    $inner = $Record.Exception
    while ($inner.InnerException) { $inner = $inner.InnerException }
    return [ordered]@{ error = "Une étape de l'opération a échoué."; detail = [string]$inner.Message }
}
try {
