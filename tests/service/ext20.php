<?php
// Inquiry endpoint: answers a question about one object and a period with a
// plain text, not form-encoded.
require __DIR__ . '/service_lib.php';

$raw = file_get_contents('php://input');
record_request('ext20', $raw === false ? '' : $raw, $_POST);

$queued = take_queued('ext20');
if ($queued !== null) {
    send_queued($queued, ANSWER_TYPE);
    return;
}

header('Content-Type: ' . ANSWER_TYPE);
echo 'Objekt ' . posted('obj') . ' vom ' . posted('von') . ' bis ' . posted('bis')
    . ': frei (Vorgang ' . posted('vorgang') . ")\r\n";
