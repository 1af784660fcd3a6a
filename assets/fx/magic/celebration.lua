-- Light running between two tiles that have just joined (dPoint1 to
-- dPoint2) in their colour (dColor, 0-4 the magics, 5 white), while
-- gActive is 1.
gActive = 0
pAge = Allocate(1)
pAt = Allocate(1)
SetNumParticles(200)
SetTexture("images/journal/magic/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pAt:Init(fRange(0, 1))
pPosition:Init(dPoint1 + (dPoint2 - dPoint1) * pAt + fRange(Vec2(-2, -2), Vec2(2, 2)))
pColor:Init(GetValueFromIndex(dColor + 1, Color(0.45, 1, 0.5, 1), Color(0.8, 0.92, 1, 1), Color(0.3, 0.6, 1, 1),
                              Color(1, 0.5, 0.2, 1), Color(0.75, 0.45, 1, 1), Color(1, 1, 1, 1)))
pScale:Init(fRange(0.25, 0.5))

pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 1, 500, 0) * dAlpha))
Anim(fExpire(fLess(500, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(80, seconds * 1000)) end
end
