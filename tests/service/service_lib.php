<?php
// Shared by the endpoints of the reference service. Everything the service
// sends or stores is Windows-1252 bytes; this file keeps them as \x escapes so
// that the source stays ASCII.

const UE = "\xFC";  // u umlaut in Windows-1252

const ANSWER_TYPE = 'text/plain; charset=windows-1252';

// A posted form field as text; a missing or nested field reads as "".
function posted(string $name): string
{
    $value = $_POST[$name] ?? '';
    return is_string($value) ? $value : '';
}

function service_mode(): string
{
    $mode = getenv('KOVALO_SERVICE_MODE');
    return $mode === 'demo' ? 'demo' : 'scripted';
}

function service_suffix(): string
{
    $suffix = getenv('KOVALO_CHECK_SUFFIX');
    return $suffix === false ? '' : $suffix;
}

function service_state(): string
{
    $state = getenv('KOVALO_SERVICE_STATE');
    if ($state === false || $state === '') {
        $state = sys_get_temp_dir() . '/kovalo-service';
    }
    return rtrim($state, '/');
}

function ensure_folder(string $folder): void
{
    if (!is_dir($folder)) {
        @mkdir($folder, 0700, true);
    }
}

// CRC-32 as the agent sends it: a signed 32-bit number in decimal.
function check_value(string $key, string $suffix): string
{
    $crc = crc32($key . $suffix);
    if ($crc >= 0x80000000) {
        $crc -= 0x100000000;
    }
    return (string)$crc;
}

// The customer number: the part of the key before its first "-", trimmed.
function serial_of(string $key): string
{
    $dash = strpos($key, '-');
    return trim($dash === false ? $key : substr($key, 0, $dash));
}

// Claims the next free number in a folder by creating "NNNNNN.<ext>"
// exclusively, so two requests never share a number.
function claim_number(string $folder, string $ext): int
{
    ensure_folder($folder);
    $names = glob($folder . '/[0-9][0-9][0-9][0-9][0-9][0-9].' . $ext) ?: [];
    $n = count($names) === 0 ? 1 : (int)basename(max($names), '.' . $ext) + 1;
    for (;; $n++) {
        $handle = @fopen(sprintf('%s/%06d.%s', $folder, $n, $ext), 'x');
        if ($handle !== false) {
            fclose($handle);
            return $n;
        }
    }
}

// Flattens nested fields ("a[b]=1" is parsed by PHP into an array) back into
// one line per leaf, named as PHP would accept it again.
function flatten_fields(array $fields, string $prefix, array &$out): void
{
    foreach ($fields as $name => $value) {
        $full = $prefix === '' ? (string)$name : $prefix . '[' . $name . ']';
        if (is_array($value)) {
            flatten_fields($value, $full, $out);
        } else {
            $out[] = urlencode($full) . '=' . urlencode((string)$value);
        }
    }
}

// Records one request: NNNNNN.raw (the body as received, or the query text
// for a GET), NNNNNN.post (the parsed fields, one "name=value" line each,
// both urlencoded) and NNNNNN.meta (method and content type).
function record_request(string $endpoint, string $raw, array $fields): int
{
    $folder = service_state() . '/requests/' . $endpoint;
    $n = claim_number($folder, 'meta');
    $base = sprintf('%s/%06d', $folder, $n);
    $lines = [];
    flatten_fields($fields, '', $lines);
    file_put_contents($base . '.raw', $raw);
    file_put_contents($base . '.post', $lines === [] ? '' : implode("\n", $lines) . "\n");
    $meta = 'method=' . urlencode($_SERVER['REQUEST_METHOD'] ?? '') . "\n"
        . 'content_type=' . urlencode($_SERVER['CONTENT_TYPE'] ?? '') . "\n";
    file_put_contents($base . '.meta', $meta);
    return $n;
}

// Takes the oldest queued answer of an endpoint, or null. The queue holds
// NNNNNN.txt (the body, sent verbatim) and an optional NNNNNN.opt with
// "name=value" lines: delay_ms, status, cut_off.
function take_queued(string $endpoint): ?array
{
    $folder = service_state() . '/queue/' . $endpoint;
    $names = glob($folder . '/[0-9]*.txt') ?: [];
    sort($names, SORT_STRING);
    foreach ($names as $name) {
        $body = @file_get_contents($name);
        if ($body === false || !@unlink($name)) {
            continue;
        }
        $options = [];
        $optfile = substr($name, 0, -4) . '.opt';
        if (is_file($optfile)) {
            foreach (file($optfile, FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES) as $line) {
                $parts = explode('=', $line, 2);
                $options[trim($parts[0])] = trim($parts[1] ?? '');
            }
            @unlink($optfile);
        }
        return ['body' => $body, 'options' => $options];
    }
    return null;
}

// Sends a queued answer as its options ask. "cut_off" announces a longer body
// than it sends, so the client sees the connection end without a complete
// answer.
function send_queued(array $answer, string $content_type): void
{
    $options = $answer['options'];
    $delay = (int)($options['delay_ms'] ?? 0);
    if ($delay > 0) {
        usleep($delay * 1000);
    }
    if (isset($options['status'])) {
        http_response_code((int)$options['status']);
    }
    header('Content-Type: ' . $content_type);
    $body = $answer['body'];
    if (!empty($options['cut_off'])) {
        header('Content-Length: ' . (strlen($body) + 1000));
    }
    echo $body;
}

// name=value pairs joined by "&", values urlencoded.
function form_answer(array $pairs): string
{
    $pieces = [];
    foreach ($pairs as $name => $value) {
        $pieces[] = $name . '=' . urlencode((string)$value);
    }
    return implode('&', $pieces);
}

function error_lines(array $errors): string
{
    $lines = [];
    foreach ($errors as $id => $text) {
        $lines[] = $id . '=' . $text;
    }
    return implode("\n", $lines);
}

// Keeps a name safe to use inside the state folder.
function safe_name(string $name): string
{
    $base = preg_replace('#^.*[/\\\\:]#', '', $name);
    $base = preg_replace('/[^A-Za-z0-9._-]/', '_', $base);
    $base = ltrim($base, '.');
    return $base === '' ? 'datei' : $base;
}

// Increments and returns a counter kept in the state folder.
function next_count(string $name): int
{
    $file = service_state() . '/' . $name . '.count';
    ensure_folder(service_state());
    $handle = fopen($file, 'c+');
    if ($handle === false) {
        return 1;
    }
    flock($handle, LOCK_EX);
    $n = (int)stream_get_contents($handle) + 1;
    ftruncate($handle, 0);
    rewind($handle);
    fwrite($handle, (string)$n);
    flock($handle, LOCK_UN);
    fclose($handle);
    return $n;
}
