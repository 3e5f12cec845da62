$script:VantrelPollingMessage = ''
{{REMOVE_BLOCK}}
try {
{{DETACH_BLOCK}}
    Start-Sleep -Milliseconds 2500
} finally {
{{REENUM_BLOCK}}
    Confirm-DevNodesBack
}
if ($script:VantrelPollingNeedsReplug) {
    $script:VantrelPollingMessage = 'Le redémarrage du périphérique a échoué — débranchez puis rebranchez la manette pour rétablir le taux par défaut.'
} else {
    $script:VantrelPollingMessage = 'Taux par défaut restauré.'
}
