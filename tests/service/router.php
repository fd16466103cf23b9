<?php
// Router for `php -S`: only the three endpoints are served; the helper
// script and anything else in this folder answer 404.
$path = parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH);
if (in_array($path, ['/key20.php', '/ext20.php', '/hilfe.php'], true)) {
    return false;
}
http_response_code(404);
header('Content-Type: text/plain; charset=windows-1252');
echo "not found\n";
