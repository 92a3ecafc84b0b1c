# A SOAP server on 127.0.0.1 for the call tests: answers each POST with a
# canned envelope chosen by the call's method name, asks for Basic
# credentials for "t-I-secure", and stops after 60 seconds at the latest.
# Prints its port on the first line.
import base64
import re
import sys
import threading
from http.server import BaseHTTPRequestHandler, HTTPServer

OPEN = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope"'
        ' xmlns:xsi="http://www.w3.org/1999/XMLSchema-instance">\n<SOAP-ENV:Body>\n')
CLOSE = '\n</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n'
GOOD_AUTH = 'Basic ' + base64.b64encode(b'user:secret').decode()


def reply(method, body):
    if method == 't-I-add':
        nums = [int(v) for v in re.findall(r'<(?:a|b) xsi:type="xsd:int">(-?\d+)<', body)]
        return 200, '<t-I-addResponse><return xsi:type="xsd:int">%d</return></t-I-addResponse>' % sum(nums)
    if method == 't-I-echo':
        text = re.search(r'<s xsi:type="xsd:string">(.*?)</s>', body, re.S).group(1)
        return 200, '<t-I-echoResponse><return xsi:type="xsd:string">%s</return></t-I-echoResponse>' % text
    if method == 't-I-list':
        return 200, ('<t-I-listResponse>\n\n<return xsi:type="intseq" SOAP-ENC:arrayType="xsd:int[3]">\n'
                     '<entry>1</entry>\n<entry>2</entry>\n<entry>3</entry>\n</return>\n</t-I-listResponse>')
    if method == 't-I-fail':
        return 200, ('<SOAP-ENV:Fault><return xsi:type="ciplib-XNativeException">'
                     '<Description>remote</Description><StringRep>it broke</StringRep></return>'
                     '</SOAP-ENV:Fault>')
    if method == 't-I-created':
        return 201, '<t-I-createdResponse/>'
    if method == 't-I-secure':
        return 200, '<t-I-secureResponse/>'
    return 500, ''


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.0'

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(length).decode('utf-8')
        match = re.search(r'<SOAP-ENV:Body>\n<([^ >/\n]+)', body)
        method = match.group(1) if match else ''
        if method == 't-I-secure' and self.headers.get('Authorization') != GOOD_AUTH:
            self.send_response(401, 'Unauthorized')
            self.send_header('WWW-Authenticate', 'Basic realm="soap"')
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        status, element = reply(method, body)
        data = (OPEN + element + CLOSE).encode('utf-8') if element else b''
        self.send_response(status)
        self.send_header('Content-Type', 'text/xml; charset=utf-8')
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)


server = HTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
threading.Timer(60.0, server.shutdown).start()
server.serve_forever()
sys.exit(0)
