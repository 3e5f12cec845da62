$script:VantrelPollingMessage = ''
{{REMOVE_BLOCK}}
try {
{{DETACH_BLOCK}}
    Start-Sleep -Milliseconds 2500
} finally {
{{REENUM_BLOCK}}
}
$script:VantrelPollingMessage = 'Taux par défaut restauré.'
