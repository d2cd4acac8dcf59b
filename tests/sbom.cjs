// SPDX-FileCopyrightText: 2026 num_comps developers
// SPDX-License-Identifier: MIT
// Validates a CycloneDX SBOM as the tools that read it would: the CycloneDX
// project's own library, strictly, against CycloneDX 1.6; every package URL
// with the package-url project's parser; every licence expression with an
// SPDX expression parser. Then prints what it says in lines that a shell
// test can read:
//   os ID VERSION
//   application NAME VERSION SHA256
//   component NAME VERSION LINKING MEMBERS PURL-TYPE PURL-NAMESPACE DISTRO LICENCE...
//   file PATH COMPONENT
// Usage: node sbom.cjs FILE (the modules are found through NODE_PATH).
'use strict'
const fs = require('fs')
const { Validation } = require('@cyclonedx/cyclonedx-library')
const { PackageURL } = require('packageurl-js')
const parseSpdx = require('spdx-expression-parse')

async function main (file) {
  const text = fs.readFileSync(file, 'utf8')
  const errors = await new Validation.JsonStrictValidator('1.6').validate(text)
  if (errors !== null) {
    console.error(JSON.stringify(errors, null, 2))
    process.exit(1)
  }
  const bom = JSON.parse(text)
  const app = bom.metadata.component
  console.log(['application', app.name, app.version, app.hashes[0].content].join(' '))
  for (const component of bom.components) {
    if (component.type === 'operating-system') {
      console.log(['os', component.name, component.version || '-'].join(' '))
      continue
    }
    const prop = (name) => component.properties.filter((p) => p.name === `num_comps:${name}`).map((p) => p.value)
    const files = prop('linked-file')
    const members = files.reduce((n, f) => n + (Number((f.match(/: (\d+) archive members$/) || [0, 0])[1])), 0)
    const purl = PackageURL.fromString(component.purl) // throws on one that does not parse
    const licences = component.licenses.map((l) => l.expression)
    licences.forEach((l) => parseSpdx(l)) // throws on one that does not parse
    console.log(['component', component.name, component.version, prop('linking')[0], members, purl.type,
      purl.namespace, (purl.qualifiers && purl.qualifiers.distro) || '-', ...licences].join(' '))
    for (const f of files) console.log(['file', f.replace(/: .*/, ''), component.name].join(' '))
  }
}

main(process.argv[2]).catch((e) => { console.error(e); process.exit(1) })
