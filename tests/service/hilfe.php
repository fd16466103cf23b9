<?php
// Help pages: one small page per topic, named by the query key "t".
require __DIR__ . '/service_lib.php';

record_request('hilfe', $_SERVER['QUERY_STRING'] ?? '', $_GET);

$topic = $_GET['t'] ?? '';
$topic = is_string($topic) ? $topic : '';
$shown = htmlspecialchars($topic === '' ? "(\xDCbersicht)" : $topic, ENT_QUOTES | ENT_SUBSTITUTE, 'Windows-1252');

header('Content-Type: text/html; charset=windows-1252');
?>
<!DOCTYPE html>
<html lang="de">
<head><meta charset="windows-1252"><title>Hilfe: <?= $shown ?></title></head>
<body>
<h1>Hilfe</h1>
<p>Thema: <strong><?= $shown ?></strong></p>
</body>
</html>
