<?php
// Exchange endpoint: download ("agdn") and upload ("agup", "agobj") requests.
require __DIR__ . '/service_lib.php';

// A small booking file, as the real service would hand one out.
function demo_booking(int $n): array
{
    $name = 'buchung_' . date('Ymd_His') . '_' . $n . '.txt';
    $text = "Buchung Nr. " . (1000 + $n) . "\r\n"
        . "Objekt 7: Ferienwohnung M" . UE . "hlbach\r\n"
        . "Anreise " . date('d.m.Y', time() + 14 * 86400)
        . ", Abreise " . date('d.m.Y', time() + 21 * 86400) . "\r\n";
    return [$name, $text];
}

function store_upload(string $kind, string $filename, string $content): void
{
    $folder = service_state() . '/uploads';
    ensure_folder($folder);
    $n = next_count('upload');
    file_put_contents(sprintf('%s/%06d_%s_%s', $folder, $n, $kind, safe_name($filename)), $content);
}

$raw = file_get_contents('php://input');
record_request('key20', $raw === false ? '' : $raw, $_POST);

$queued = take_queued('key20');
if ($queued !== null) {
    send_queued($queued, ANSWER_TYPE);
    return;
}

header('Content-Type: ' . ANSWER_TYPE);
$key = posted('oldkey');
$serial = serial_of($key);
$key_ok = $serial !== '' && isset($_POST['chk'])
    && posted('chk') === check_value($key, service_suffix());

$errors = [];
if (!$key_ok) {
    $errors['E01'] = 'Falscher Schl' . UE . 'ssel';
}
$answer = ['agent' => posted('agent'), 'serial' => $serial];

switch (posted('anf')) {
    case 'agdn':
        $files = [];
        if ($key_ok && service_mode() === 'demo' && next_count('download') % 3 === 1) {
            $files[] = demo_booking(next_count('booking'));
        }
        if ($errors !== []) {
            $answer['errors'] = error_lines($errors);
        }
        $answer['files'] = count($files);
        foreach ($files as $i => [$name, $text]) {
            $answer['file' . ($i + 1)] = $name;
            $answer['txt' . ($i + 1)] = $text;
        }
        break;
    case 'agup':
    case 'agobj':
        $kind = posted('anf');
        $dat = posted('dat');
        $accepted = false;
        if ($key_ok) {
            if (posted('len') !== (string)strlen($dat)) {
                $errors['E03'] = 'L' . "\xE4" . 'nge der Datei stimmt nicht';
            } else {
                store_upload($kind, posted('filename'), $dat);
                $accepted = true;
            }
        }
        if ($errors !== []) {
            $answer['errors'] = error_lines($errors);
        }
        $answer['ok'] = $accepted ? 'true' : 'false';
        if ($accepted) {
            $answer['msg'] = ($kind === 'agup' ? 'Belegung' : 'Objektinfo') . ' ' . UE . 'bernommen';
        }
        break;
    default:
        $errors['E02'] = 'Unbekannte Anfrage';
        $answer['errors'] = error_lines($errors);
        break;
}

echo form_answer($answer);
