<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Veltra2</name>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
</TS>
